#include "document/DocumentHost.h"

#include <string_view>
#include <vector>

#include "text/AsciiCase.h"

namespace zv::document {

namespace {

constexpr std::u16string_view kComputerSystem = u"ZVX_ComputerSystem";
constexpr std::u16string_view kMachineId = u"machine-id";

} // namespace

void DocumentHost::learn(const ParsedInstance& instance) {
    if (server_.empty())
        server_ = instance.server;
    if (!systemSeen_ && equalsIgnoringAsciiCase(instance.className, kComputerSystem))
        learnSystem(instance);
}

// Only the first computer system counts: a document has one.
void DocumentHost::learnSystem(const ParsedInstance& system) {
    systemSeen_ = true;
    const std::vector<std::u16string>* info = nullptr;
    const std::vector<std::u16string>* descriptions = nullptr;
    for (const ParsedProperty& p : system.properties) {
        if (p.null)
            continue;
        if (equalsIgnoringAsciiCase(p.name, u"Name")) {
            if (p.values.size() == 1 && systemName_.empty())
                systemName_ = p.values.front();
        } else if (equalsIgnoringAsciiCase(p.name, u"OtherIdentifyingInfo")) {
            info = &p.values;
        } else if (equalsIgnoringAsciiCase(p.name, u"IdentifyingDescriptions")) {
            descriptions = &p.values;
        }
    }
    // The two arrays pair up: a description says what the value at its
    // index is.
    if (info == nullptr || descriptions == nullptr)
        return;
    for (std::size_t i = 0; i < descriptions->size() && i < info->size(); ++i)
        if ((*descriptions)[i] == kMachineId) {
            machineId_ = (*info)[i];
            return;
        }
}

} // namespace zv::document
