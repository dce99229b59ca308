// The stand-alone factories: stateless ArrayFactory forms for converters and clients.
#pragma once

#include "arraymodel/ArrayFactory.hpp"
#include "arraymodel/Identifiers.hpp"

#include <vector>

namespace brevant::orvanedata::standalone {

class ArrayFactory : public orvanedata::ArrayFactory {
public:
    ArrayFactory();
    ~ArrayFactory() override;
};

class ClientArrayFactory : public orvanedata::ArrayFactory {
public:
    ClientArrayFactory();
    ~ClientArrayFactory() override;

    using orvanedata::ArrayFactory::createClassInfo;
    // A class with its declared array-level and element properties.
    ClassInfo createClassInfo(const OrvaneClassIdentifier& classId,
                              const std::vector<OrvanePropertyIdentifier>& arrayPropertyIds,
                              const std::vector<OrvanePropertyIdentifier>& elementPropertyIds);
};

}  // namespace brevant::orvanedata::standalone
