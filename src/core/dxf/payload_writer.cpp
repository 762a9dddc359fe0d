/*
 * Holds one process-wide drawing function behind a mutex, and runs whichever is installed at the
 * time of the call.
 */
#include "core/dxf/payload_writer.hpp"

#include <mutex>
#include <stdexcept>

namespace dxf {

namespace {

std::mutex& writer_mutex() {
    static std::mutex m;
    return m;
}

PayloadWriter& installed() {
    // Built on first use, so a writer can be registered even during static initialisation.
    static PayloadWriter writer;
    return writer;
}

}  // namespace

PayloadWriter set_payload_writer(PayloadWriter writer) {
    std::lock_guard lock(writer_mutex());
    PayloadWriter previous = std::move(installed());
    installed() = std::move(writer);
    return previous;
}

PayloadWriter payload_writer() {
    std::lock_guard lock(writer_mutex());
    return installed();
}

Json write_payload_to_femm(const CadPayload& payload, bool new_document, femm::FemmClient* femm_module) {
    // Works on a copy taken under the lock, so drawing runs unlocked and a replacement meanwhile
    // does not disturb it.
    const PayloadWriter writer = payload_writer();
    if (!writer) throw std::runtime_error("the DXF geometry writer is not available in this build");
    return writer(payload, new_document, femm_module);
}

}  // namespace dxf
