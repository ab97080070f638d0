// Streams every instance of a generated class through the embedded service,
// reading each object as the capture does (class name, then every property).
// Peak memory must not grow with the number of instances: run one size per
// process (scripts/bench-service-stream.sh) and compare peak_rss_kb.

#include <benchmark/benchmark.h>

#include "platform/Wmi.h"
#include "PeakMemory.h"
#include "support/FixtureClasses.h"
#include "support/ScopedService.h"

namespace {

using namespace zv;

using bench::peakRssKb;

void StreamGeneratedInstances(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    wbem::Repository repository;
    if (!fixtures::addFixtureClasses(repository, count)) {
        state.SkipWithError("fixture classes refused");
        return;
    }
    // Declared before the COM pointers, so it is destroyed after them and they are released while
    // the service still exists.
    test::ScopedService service(repository);
    CoInitialize(nullptr);
    ComPtr<IWbemLocator> locator;
    ComPtr<IWbemServices> services;
    ComString path(u"\\\\localhost\\root\\ZVX");
    // The order of the two conditions matters: `locator` is used only once CoCreateInstance has
    // returned S_OK.
    if (CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                         reinterpret_cast<void**>(locator.out())) != S_OK ||
        locator->ConnectServer(path.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.out()) != 0) {
        state.SkipWithError("no connection");
        return;
    }
    ComString wql(u"wql");
    ComString query(u"select * from Fixture_Generated");
    std::size_t instances = 0;
    std::size_t properties = 0;
    for (auto _ : state) {
        ComPtr<IEnumWbemClassObject> enumerator;
        // A forward-only enumerator cannot be rewound, so each iteration runs the query anew; in
        // return, objects already delivered need not be kept.
        if (services->ExecQuery(wql.get(), query.get(), WBEM_FLAG_FORWARD_ONLY, nullptr, enumerator.out()) != 0) {
            state.SkipWithError("query failed");
            return;
        }
        for (;;) {
            // Lives for one pass only, so each object is released before the next is fetched.
            // Collecting them would make peak memory follow the number of instances.
            ComPtr<IWbemClassObject> object;
            ULONG returned = 0;
            // The end of the results is no negative code but a positive one with fewer objects
            // than asked for, so `returned` has to be checked as well.
            if (enumerator->Next(WBEM_INFINITE, 1, object.out(), &returned) < 0 || returned != 1)
                break;
            ++instances;
            Variant className;
            object->Get(u"__CLASS", 0, className.out(), nullptr, nullptr);
            object->BeginEnumeration(0);
            for (;;) {
                ComString name;
                Variant value;
                CIMTYPE type = 0;
                // The end of the properties is also a success code, hence the test for exactly
                // WBEM_S_NO_ERROR. Name and value are local to the pass and are freed before the
                // next property.
                if (object->Next(0, name.out(), value.out(), &type, nullptr) != WBEM_S_NO_ERROR || !name)
                    break;
                ++properties;
                benchmark::DoNotOptimize(value->vt);
            }
            object->EndEnumeration();
        }
    }
    state.counters["instances"] = static_cast<double>(instances);
    state.counters["properties"] = static_cast<double>(properties);
    state.counters["peak_rss_kb"] = peakRssKb();
    state.SetItemsProcessed(static_cast<std::int64_t>(instances));
}

// A single iteration keeps the totals plain: `instances` then equals the argument.
BENCHMARK(StreamGeneratedInstances)->Arg(10000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
