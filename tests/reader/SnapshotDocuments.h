#pragma once
// Documents of the writer's shape for tests that read them back: the frame,
// instances and properties, with the value texts already escaped.

#include <cstddef>
#include <string>

namespace zv::test {

std::string cimDocument(const std::string& instances);
// `path` is the __PATH value; empty for a keyless instance.
std::string cimInstance(const std::string& className, const std::string& path, const std::string& properties);
std::string cimProperty(const std::string& name, const std::string& type, const std::string& value);

// `count` instances of Test_Noise, each with a text of `textBytes` bytes
// that hardly compresses: a document of several records.
std::string noisyCimDocument(std::size_t count, std::size_t textBytes, unsigned seed);

} // namespace zv::test
