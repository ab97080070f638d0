// The settings file is read before every run starts: reading it must take
// time in proportion to its size, whatever number of values it holds.

#include <string>

#include <benchmark/benchmark.h>

#include "platform/standin/RegistryFile.h"

namespace {

// An export as the registry editor writes it: UTF-16LE behind its mark, CR LF
// line ends, texts and numbers under the settings key, every tenth value
// given a second time and every tenth removed again.
std::string settingsExport(std::int64_t values) {
    std::u16string text = u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zovrent\\WBEM]\r\n";
    for (std::int64_t i = 0; i < values; ++i) {
        std::u16string name;
        for (const char c : "Value" + std::to_string(i))
            name.push_back(static_cast<char16_t>(c));
        if (i % 2 == 0)
            text += u"\"" + name + u"\"=dword:0000002a\r\n";
        else
            text += u"\"" + name + u"\"=\"text of " + name + u"\"\r\n";
        if (i % 10 == 5)
            text += u"\"Value" + name.substr(5) + u"\"=-\r\n";
        if (i % 10 == 7)
            text += u"\"VALUE" + name.substr(5) + u"\"=dword:00000001\r\n";
    }
    std::string bytes = "\xFF\xFE";
    for (const char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

void ParseSettingsFile(benchmark::State& state) {
    const std::string bytes = settingsExport(state.range(0));
    for (auto _ : state) {
        zv::platform::standin::RegistryKeyContent key;
        const std::size_t bad =
            zv::platform::standin::parseRegistryFile(bytes, u"HKEY_LOCAL_MACHINE\\Software\\Zovrent\\WBEM", key);
        if (bad != 0 || key.values.size() != static_cast<std::size_t>(state.range(0) - state.range(0) / 10))
            state.SkipWithError("the export did not parse");
        benchmark::DoNotOptimize(key);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    state.counters["values"] = static_cast<double>(state.range(0));
}

} // namespace

BENCHMARK(ParseSettingsFile)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
