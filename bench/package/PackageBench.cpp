// Validation throughput of a 16 MiB update package: the in-memory check, and
// reading the file plus the check as the program does at start-up.
//   bench_package [RUNS]    best and mean of RUNS (default 10)
#include "package/PackageCheck.h"
#include "package/PackageFile.h"

#include "BenchPackage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace kmx;

namespace
{
using namespace PackageLayout;

// 16 MiB in all: eight segments of equal length, the rest of the payload
// behind the last record.
std::vector<std::uint8_t> makePackage()
{
    const std::size_t total = 16u << 20;
    return benchpackage::makePackage ((std::uint32_t) ((total - fixedOverhead) / recordCount), total);
}

template <typename Fn>
void measure (const char* what, std::size_t bytes, int runs, Fn&& fn)
{
    std::vector<double> seconds;

    for (int r = 0; r < runs; ++r)
    {
        const auto start = std::chrono::steady_clock::now();

        if (! fn())
        {
            std::printf ("%s: the package did not validate\n", what);
            std::exit (1);
        }

        seconds.push_back (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }

    const auto best = *std::min_element (seconds.begin(), seconds.end());
    double mean = 0;
    for (auto s : seconds)
        mean += s / (double) seconds.size();

    const double mb = (double) bytes / 1.0e6;
    std::printf ("%-16s size %zu bytes  best %.2f ms (%.1f MB/s)  mean %.2f ms (%.1f MB/s)  runs %d\n",
                 what, bytes, best * 1e3, mb / best, mean * 1e3, mb / mean, runs);
}
}

int main (int argc, char** argv)
{
    const int runs = argc > 1 ? std::max (1, std::atoi (argv[1])) : 10;
    const auto package = makePackage();

    measure ("check in memory", package.size(), runs, [&] {
        return PackageCheck::check (package.data(), package.size(), "KMX-Q7 ").isValid();
    });

    const auto file = juce::File::createTempFile (".upd");
    file.replaceWithData (package.data(), package.size());

    measure ("read and check", package.size(), runs, [&] {
        juce::MemoryBlock bytes;
        return PackageFile::read (file, bytes) == PackageFile::ReadResult::ok
            && PackageCheck::check (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize(), "KMX-Q7 ").isValid();
    });

    file.deleteFile();
    return 0;
}
