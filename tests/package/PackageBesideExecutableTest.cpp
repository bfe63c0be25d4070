#include <gtest/gtest.h>

#include "PackageBesideExecutable.h"
#include "package/PackageFile.h"
#include "package/PackageLoad.h"

using namespace kmx;

// The package is found in the folder of the executable, never in the working
// directory, and loaded only when the check passes.
TEST (PackageBesideExecutable, LoadsOnlyAGoodPackageBesideTheExecutable)
{
    testsupport::forEachPackageBesideExecutable ([] (bool valid) {
        testsupport::expectLoadedBesideExecutable (
            loadPackage (PackageFile::besideExecutable ("KMX-Q7_UP.upd"), "KMX-Q7 "), valid);
    });
}
