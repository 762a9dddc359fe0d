#pragma once
// GSL's default error handler aborts the process. Every caller here checks GSL's return
// codes itself, so the handler is switched off once for the whole process, before any
// GSL use, and never switched back (a scoped toggle on one thread would restore the
// aborting handler under another thread's root search).
namespace infra {

void gsl_errors_off();

}  // namespace infra
