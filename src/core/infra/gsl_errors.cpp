/*
 * Turns GSL's handler off once; concurrent first callers wait until done.
 */
#include "core/infra/gsl_errors.hpp"

#include <gsl/gsl_errno.h>

#include <mutex>

namespace infra {

void gsl_errors_off() {
    static std::once_flag once;
    std::call_once(once, [] { gsl_set_error_handler_off(); });
}

}  // namespace infra
