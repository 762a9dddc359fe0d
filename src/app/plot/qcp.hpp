#pragma once
// The plotting library, for every file of the program that uses it.
//
// The system's build of the library and this program each carry their own copies of the hash
// tables the library keys by margin side, and the two place a key apart under any hash seed
// but zero: a layout element's margin groups then go missing at random, in about one process
// in fifty (a title no longer centred over its axes, a colour bar no longer as tall). The
// process's hashes therefore take the fixed seed, before the first plot is made.
#include <QHashFunctions>
#include <qcustomplot.h>

namespace plot::detail {

inline const bool kHashSeedFixed = [] {
    QHashSeed::setDeterministicGlobalSeed();
    return true;
}();

}  // namespace plot::detail
