// The floor of rows for its benchmark: the deliveries of a folder of
// journal files read as rows reads them, each inflated once into expat
// with no handlers. What rows takes beyond this is its own.
// Usage: RowsFloor FOLDER

#include <expat.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "reader/source/DeliveryReader.h"

namespace {

using namespace zv::reader;

struct FreeParser {
    void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};

class ParseOnly final : public DeliverySink {
public:
    void delivery(DeliverySummary& d, DeliveryDocument& document) override {
        const std::unique_ptr<XML_ParserStruct, FreeParser> parser(XML_ParserCreate("UTF-8"));
        bool parsed = true;
        const bool whole = document.inflate([&](std::string_view chunk) {
            parsed = XML_Parse(parser.get(), chunk.data(), static_cast<int>(chunk.size()), XML_FALSE) ==
                     XML_STATUS_OK;
            return parsed;
        });
        if (whole && parsed && XML_Parse(parser.get(), nullptr, 0, XML_TRUE) == XML_STATUS_OK && d.complete())
            ++parsed_;
        else
            ++failed_;
    }
    int end(std::vector<DeliverySummary>&) override {
        std::fprintf(stderr, "%zu documents parsed, %zu not\n", parsed_, failed_);
        return failed_ == 0 ? 0 : 1;
    }

private:
    std::size_t parsed_ = 0;
    std::size_t failed_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: RowsFloor FOLDER\n");
        return 2;
    }
    SourceOptions options;
    options.source = SourceKind::Directory;
    options.directory = argv[1];
    const ReaderOutside outside;
    ParseOnly sink;
    DeliveryReader reader(options, outside, sink);
    return reader.read();
}
