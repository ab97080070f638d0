// Conversion runs for every property of every instance: the cost per value
// and the allocations per call once the converter's buffers have grown.

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "convert/WbemConverter.h"
#include "platform/Ole.h"

namespace {

// Goes up with each call of the replaced operator new below, on whatever thread, and is not reset.
// A benchmark therefore reads it after its warm-up and reports only the difference.
std::atomic<std::size_t> g_allocations{0};

} // namespace

// The standard new[] and nothrow forms end up here too, so arrays are counted like single objects;
// requests for over-aligned memory use another form and are not.
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be taken for memory running out, so a request for
    // zero bytes asks for one.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// GCC takes the replaced pair for a mismatch once it inlines them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Memory from the replaced new comes from malloc, so both forms of delete have to hand it to free.
void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace zv {
namespace {

struct Property {
    CIMTYPE cimType;
    Variant value;
};

// `before` must be read after the warm-up call and right before the loop. The difference is
// divided by single conversions, not iterations: 1000 iterations over ten values make 10000 calls.
void reportAllocations(benchmark::State& state, std::size_t before, std::size_t callsPerIteration) {
    const std::size_t calls = static_cast<std::size_t>(state.iterations()) * callsPerIteration;
    state.counters["allocs/call"] =
        benchmark::Counter(static_cast<double>(g_allocations.load() - before) / static_cast<double>(calls));
    state.SetItemsProcessed(static_cast<std::int64_t>(calls));
}

// A mix as an instance of a typical class delivers it: numbers, flags, names,
// a date-time, a 64-bit number as text, a char16 and a reference.
std::vector<Property> propertyMix() {
    std::vector<Property> mix(10);
    // Sets both types and returns the variant, so that the caller fills the union member that
    // belongs to `vt`. The two types need not look alike: a uint32 travels in VT_I4, where -1 has
    // the bits of 4294967295, and a uint64 travels as text.
    auto set = [&mix](std::size_t i, CIMTYPE cimType, VARTYPE vt) {
        mix[i].cimType = cimType;
        mix[i].value->vt = vt;
        return mix[i].value.get();
    };
    set(0, CIM_SINT32, VT_I4)->lVal = -123456;
    set(1, CIM_UINT32, VT_I4)->lVal = -1;
    set(2, CIM_UINT8, VT_UI1)->bVal = 10;
    set(3, CIM_UINT16, VT_I4)->lVal = 8080;
    set(4, CIM_REAL64, VT_R8)->dblVal = 123456789.0;
    set(5, CIM_BOOLEAN, VT_BOOL)->boolVal = VARIANT_TRUE;
    set(6, CIM_STRING, VT_BSTR)->bstrVal = SysAllocString(u"Intel(R) Ethernet Connection <I219-LM> & more");
    set(7, CIM_DATETIME, VT_BSTR)->bstrVal = SysAllocString(u"20240102030405.000000+060");
    set(8, CIM_UINT64, VT_BSTR)->bstrVal = SysAllocString(u"18446744073709551615");
    set(9, CIM_CHAR16, VT_I2)->iVal = u'&';
    return mix;
}

void BM_ConvertValueMix(benchmark::State& state) {
    const std::vector<Property> mix = propertyMix();
    WbemConverter converter;
    // One uncounted pass over the whole mix lets the converter's buffers grow to what the longest
    // value needs.
    for (const Property& p : mix)
        converter.valueText(p.cimType, *p.value);
    const std::size_t before = g_allocations.load();
    for (auto _ : state) {
        for (const Property& p : mix)
            benchmark::DoNotOptimize(converter.valueText(p.cimType, *p.value).data());
    }
    reportAllocations(state, before, mix.size());
}
BENCHMARK(BM_ConvertValueMix);

void BM_ConvertReference(benchmark::State& state) {
    Variant value;
    value->vt = VT_BSTR;
    value->bstrVal = SysAllocString(u"\\\\NODE1\\root\\cimv2:Sample_Disk.Drive=\"C:\",Label=\"a&b\"");
    WbemConverter converter;
    converter.referencePath(*value);
    const std::size_t before = g_allocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(converter.referencePath(*value));
    reportAllocations(state, before, 1);
}
BENCHMARK(BM_ConvertReference);

void BM_ConvertArrayElement(benchmark::State& state) {
    const bool texts = state.range(0) != 0;
    const VARTYPE elementType = texts ? VT_BSTR : VT_I4;
    SAFEARRAY* array = SafeArrayCreateVector(elementType, 0, 16);
    for (LONG i = 0; i < 16; ++i) {
        if (texts) {
            SafeArrayPutElement(array, &i, const_cast<char16_t*>(u"element<text>"));
        } else {
            std::int32_t v = i * 1000;
            // Numbers are passed by address, whereas a BSTR element is passed as the pointer
            // itself.
            SafeArrayPutElement(array, &i, &v);
        }
    }
    Variant value;
    value->vt = static_cast<VARTYPE>(VT_ARRAY | elementType);
    value->parray = array;
    // The array flag has to be on the CIM type just as VT_ARRAY is on the variant.
    const CIMTYPE cimType = (texts ? CIM_STRING : CIM_SINT32) | CIM_FLAG_ARRAY;
    WbemConverter converter;
    // Element 0 of the texts is as long as the others, but among the numbers it is 0 while the
    // last is 15000, so growth for longer numbers would fall into the counted part.
    converter.arrayElementText(cimType, *value, 0);
    const std::size_t before = g_allocations.load();
    for (auto _ : state) {
        for (LONG i = 0; i < 16; ++i)
            benchmark::DoNotOptimize(converter.arrayElementText(cimType, *value, i).data());
    }
    reportAllocations(state, before, 16);
}
BENCHMARK(BM_ConvertArrayElement)->ArgName("texts")->Arg(0)->Arg(1);

} // namespace
} // namespace zv
