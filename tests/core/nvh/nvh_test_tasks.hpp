#pragma once
// The pool task of the NVH tests: one slice's spectrum from the flux rows in its spec,
// with the pid of the process that computed it.
#include "core/infra/json/json.hpp"

namespace nvhtest {

void register_nvh_test_tasks();
Json slice_spectrum_task(const Json& spec);

}  // namespace nvhtest
