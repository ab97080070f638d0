#pragma once
// zlib's inflate, loaded as the delivery loads zlib, run over a delivery's
// pieces in order and handing the document on in chunks, so that no
// document is ever held whole.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "delivery/ZlibApi.h"
#include "platform/DynamicLibrary.h"

namespace zv::reader {

class Inflater {
public:
    // Takes a chunk of the document; false stops the inflation.
    using Output = std::function<bool(std::string_view)>;

    // Loads the library from the file `library` on first use. 0 or the
    // system error code; `what` names the step that failed.
    std::uint32_t load(std::u16string_view library, std::string& what);

    // Empty when the pieces inflate to exactly `expectedSize` bytes and the
    // stream ends with the last byte; otherwise what is wrong. `stopped`
    // tells that the output refused a chunk.
    std::string inflate(const std::vector<std::string>& pieces, std::uint64_t expectedSize, const Output& output,
                        bool& stopped);

private:
    platform::DynamicLibrary library_;
    ZlibInflateApi zlib_;
};

} // namespace zv::reader
