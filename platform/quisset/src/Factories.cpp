// The stand-alone factories; they hold no state, so making one costs nothing.
#include "quisset/Factories.hpp"

#include <string>
#include <utility>

namespace brevant::orvanedata::standalone {
namespace {

// Turns property identifiers into plain name lists, in the order given and with repeats kept, and
// builds a class description from them and the class name.
std::vector<std::string> namesOf(const std::vector<OrvanePropertyIdentifier>& ids) {
    std::vector<std::string> names;
    names.reserve(ids.size());
    for (const auto& id : ids) names.push_back(id.getPropertyName());
    return names;
}

}  // namespace

ArrayFactory::ArrayFactory() = default;
ArrayFactory::~ArrayFactory() = default;

ClientArrayFactory::ClientArrayFactory() = default;
ClientArrayFactory::~ClientArrayFactory() = default;

ClassInfo ClientArrayFactory::createClassInfo(const OrvaneClassIdentifier& classId,
                                              const std::vector<OrvanePropertyIdentifier>& arrayPropertyIds,
                                              const std::vector<OrvanePropertyIdentifier>& elementPropertyIds) {
    // Both name lists have the same type, so swapping them would still compile and exchange
    // array-level with element properties. The new object goes straight into the adopting pointer,
    // leaving no raw pointer to release here.
    return ClassInfo(detail::IntrusivePtr<impl::ClassInfoImpl>::adopt(
        new impl::ClassInfoImpl(classId.getName(), namesOf(arrayPropertyIds), namesOf(elementPropertyIds))));
}

}  // namespace brevant::orvanedata::standalone
