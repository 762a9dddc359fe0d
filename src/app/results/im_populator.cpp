#include "app/results/im_populator.hpp"

namespace results {

namespace {

std::shared_ptr<ImPopulator>& installed() {
    static std::shared_ptr<ImPopulator> populator;
    return populator;
}

}  // namespace

void set_im_populator(std::shared_ptr<ImPopulator> populator) { installed() = std::move(populator); }

std::shared_ptr<ImPopulator> im_populator() { return installed(); }

}  // namespace results
