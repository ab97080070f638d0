/*
 * Builds CIM XML as plain strings from the inside out: properties go into an instance, instances
 * into the document frame. Text is inserted as it is given, so a bare & or < would break the
 * document. The noisy document is put together by the same functions, and equal arguments give
 * equal bytes.
 */
#include "reader/SnapshotDocuments.h"

#include <random>

namespace zv::test {

std::string cimDocument(const std::string& instances) {
    return "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
           "<!-- Filename: ZvTarnwick-20260102-030405.xml -->\r\n"
           "<!DOCTYPE CIM SYSTEM \"CIM_DTD_V22.dtd\">\r\n"
           "<CIM CIMVERSION=\"2.2\" DTDVERSION=\"2.2\">\r\n <DECLARATION>\r\n  <DECLGROUP>\r\n" +
           instances + "  </DECLGROUP>\r\n </DECLARATION>\r\n</CIM>\r\n";
}

std::string cimInstance(const std::string& className, const std::string& path, const std::string& properties) {
    std::string head = "   <VALUE.OBJECT>\r\n <INSTANCE CLASSNAME=\"" + className + "\">\r\n";
    // The path goes ahead of the caller's properties; without one the property is left out, not
    // written empty.
    if (!path.empty())
        head += cimProperty("__PATH", "string", path);
    return head + properties + " </INSTANCE>\r\n </VALUE.OBJECT>\r\n";
}

std::string cimProperty(const std::string& name, const std::string& type, const std::string& value) {
    return "  <PROPERTY NAME=\"" + name + "\" TYPE=\"" + type + "\">\r\n  <VALUE>" + value + "</VALUE></PROPERTY>\r\n";
}

std::string noisyCimDocument(std::size_t count, std::size_t textBytes, unsigned seed) {
    std::mt19937 random(seed);
    std::string instances;
    for (std::size_t i = 0; i < count; ++i) {
        std::string noise;
        // 36 equally likely characters carry about 5.2 bits per byte, so compression can save only
        // about a third.
        for (std::size_t b = 0; b < textBytes; ++b)
            noise.push_back("0123456789abcdefghijklmnopqrstuvwxyz"[random() % 36]);
        const std::string id = std::to_string(i);
        instances += cimInstance("Test_Noise", "\\\\HOST\\root\\ZVX:Test_Noise.Id=\"" + id + "\"",
                                 cimProperty("Id", "string", id) + cimProperty("Noise", "string", noise));
    }
    return cimDocument(instances);
}

} // namespace zv::test
