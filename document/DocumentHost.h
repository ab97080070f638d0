#pragma once
// The host a document was taken on, learnt from its instances while they
// are parsed, so that one reading of the document tells it: the name its
// computer system instance gives, else the server its instances name; and
// the machine id that the computer system lists among its identifying
// information.

#include <string>

#include "document/DocumentParser.h"

namespace zv::document {

class DocumentHost {
public:
    // Each instance of the document, in document order.
    void learn(const ParsedInstance& instance);

    // The computer system's name, else the first server an instance names;
    // empty when the document names neither.
    const std::u16string& host() const { return systemName_.empty() ? server_ : systemName_; }
    // host() is the computer system's name, not a server's.
    bool hostFromSystem() const { return !systemName_.empty(); }
    // Empty when the computer system lists none.
    const std::u16string& machineId() const { return machineId_; }
    // The computer system was seen: only a server is still learnt.
    bool systemSeen() const { return systemSeen_; }

private:
    void learnSystem(const ParsedInstance& system);

    std::u16string server_;
    std::u16string systemName_;
    std::u16string machineId_;
    bool systemSeen_ = false;
};

} // namespace zv::document
