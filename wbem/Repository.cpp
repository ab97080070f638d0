/*
 * Holds the class models and their providers and finds classes by folded name. addClass checks a
 * definition and builds its model from a copy of the superclass's properties, so the superclass
 * has to be there first; addProvider then attaches the one provider a class may have. Class
 * lookups by name go through Impl::find, which runs the deferred fill when a covered name is first
 * asked for. The repository owns models and providers, while the raw pointers among them own
 * nothing.
 */
#include "wbem/Repository.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "convert/CimTypes.h"
#include "wbem/Names.h"

namespace zv::wbem {

struct Repository::Impl {
    explicit Impl(Repository& repository) : owner(repository) {}

    Repository& owner;
    // Each model has its own allocation, so the pointers in byName and in subclasses stay valid
    // when this vector grows.
    std::vector<std::unique_ptr<ClassModel>> classes;
    std::map<std::u16string, ClassModel*> byName; // folded name
    std::vector<std::unique_ptr<Provider>> providers;
    bool (*covers)(std::u16string_view) = nullptr;
    void (*fill)(Repository&) = nullptr;

    // Filling changes nothing a caller could tell: the deferred classes
    // were there to be found all along.
    ClassModel* find(std::u16string_view name) {
        if (fill != nullptr && covers(name))
            // Taken first: the fill looks up what it adds.
            std::exchange(fill, nullptr)(owner);
        const auto it = byName.find(foldedName(name));
        return it == byName.end() ? nullptr : it->second;
    }
};

Repository::Repository() : impl_(std::make_unique<Impl>(*this)) {}
Repository::~Repository() = default;

namespace {

bool isSystemName(std::u16string_view name) {
    return name.size() >= 2 && name[0] == u'_' && name[1] == u'_';
}

// A type the service takes, as a value or an array, without other bits.
bool validType(CIMTYPE type) {
    const CimTypeRow* row = findCimType(type);
    // The mask admits the array flag and the low 12 bits, so a type with 0x4000 set is refused.
    return row != nullptr && row->accepted && (type & ~(CIM_FLAG_ARRAY | 0xFFF)) == 0;
}

} // namespace

bool Repository::addClass(ClassDefinition definition) {
    // This lookup also runs a pending fill that covers the name, so a deferred class counts as
    // already taken.
    if (!isIdentifier(definition.name) || isSystemName(definition.name) || impl_->find(definition.name) != nullptr)
        return false;
    auto model = std::make_unique<ClassModel>();
    ClassModel* parent = nullptr;
    if (!definition.superclass.empty()) {
        parent = impl_->find(definition.superclass);
        if (parent == nullptr)
            return false;
        model->superclass = parent->name;
        model->dynasty = parent->dynasty;
        // Nearest ancestor first: if C derives from B and B from A, C gets B, A.
        model->derivation.push_back(parent->name);
        model->derivation.insert(model->derivation.end(), parent->derivation.begin(), parent->derivation.end());
        model->properties.reserve(parent->properties.size() + definition.properties.size());
        // Taken by value, because the inherited flag may change only in the copy. The copies come
        // first and keep the indexes they have in the parent.
        for (PropertyModel p : parent->properties) {
            p.inherited = true;
            model->properties.push_back(std::move(p));
        }
    } else {
        model->dynasty = definition.name;
        model->properties.reserve(definition.properties.size());
    }
    model->name = definition.name;
    const std::size_t inheritedCount = model->properties.size();
    for (PropertyDefinition& p : definition.properties) {
        // A refusal inside this loop drops the model before it is registered, so no half-built
        // class can be found.
        if (!isIdentifier(p.name) || isSystemName(p.name) || !validType(p.type))
            return false;
        // An index below inheritedCount is an inherited property, the list's size means a new
        // name, and one in between repeats a name of this same definition.
        const std::size_t at = model->find(p.name);
        if (at < inheritedCount) {
            // A subclass may restate an inherited property, not change it.
            if (model->properties[at].type != p.type || model->properties[at].key != p.key)
                return false;
            continue;
        }
        if (at != model->properties.size())
            return false;
        // keyText refuses arrays, so an instance with such a key could never get a path.
        if (p.key && (p.type & CIM_FLAG_ARRAY) != 0)
            return false;
        model->properties.push_back(PropertyModel{std::move(p.name), p.type, p.key, false});
    }
    for (std::size_t i = 0; i < model->properties.size(); ++i)
        if (model->properties[i].key)
            model->pathKeys.push_back(i);
    // Object paths name the keys in alphabetical order, whatever the declaration.
    if (model->pathKeys.size() > 1) {
        // Folded once here and not at each comparison; the slots of other properties stay empty.
        // Keys b and A at indexes 0 and 1 turn pathKeys from 0, 1 into 1, 0.
        std::vector<std::u16string> folded(model->properties.size());
        for (const std::size_t key : model->pathKeys)
            folded[key] = foldedName(model->properties[key].name);
        std::sort(model->pathKeys.begin(), model->pathKeys.end(),
                  [&](std::size_t a, std::size_t b) { return folded[a] < folded[b]; });
    }
    if (parent != nullptr)
        parent->subclasses.push_back(model.get());
    impl_->byName.emplace(foldedName(model->name), model.get());
    // Comes last because the move empties model, which the steps above still read.
    impl_->classes.push_back(std::move(model));
    return true;
}

void Repository::deferClasses(bool (*covers)(std::u16string_view), void (*fill)(Repository&)) {
    impl_->covers = covers;
    impl_->fill = fill;
}

bool Repository::addProvider(std::u16string_view className, std::unique_ptr<Provider> provider) {
    ClassModel* model = impl_->find(className);
    if (model == nullptr || provider == nullptr || model->provider != nullptr)
        return false;
    // Read before the move below, which leaves provider null.
    model->provider = provider.get();
    impl_->providers.push_back(std::move(provider));
    return true;
}

const ClassModel* Repository::findClass(std::u16string_view name) const {
    return impl_->find(name);
}

std::vector<const ClassModel*> Repository::classWithSubclasses(const ClassModel& model) const {
    std::vector<const ClassModel*> result;
    std::vector<const ClassModel*> pending{&model};
    while (!pending.empty()) {
        const ClassModel* next = pending.back();
        pending.pop_back();
        result.push_back(next);
        // Pushed in reverse so that the first subclass is popped first. With B and C under A, and
        // D under B, the result is A, B, D, C.
        for (auto it = next->subclasses.rbegin(); it != next->subclasses.rend(); ++it)
            pending.push_back(*it);
    }
    return result;
}

} // namespace zv::wbem
