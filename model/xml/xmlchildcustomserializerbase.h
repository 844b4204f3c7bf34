// Base of the serializers of custom XML blocks: a serializer carries one block between its owner (the
// object that declares the block) and the XML. View style: it keeps a pointer to the owner and its
// attributes address the owner's members. Copy style: it keeps a copy of the values, filled from the
// owner before writing and put back into it after loading.
#pragma once

#include "model/xml/xmlserializable.h"

class CXmlChildCustomSerializerBase : public CXmlSerializable {
public:
    CXmlChildCustomSerializerBase() = default;
    ~CXmlChildCustomSerializerBase() override = default;

    // Before writing or comparing: take the values from the owner.
    virtual void PrepareWrite(CXmlSerializable* pOwner) { (void)pOwner; }
    virtual void FinishWrite(CXmlSerializable* pOwner) { (void)pOwner; }
    virtual void PrepareLoad(CXmlSerializable* pOwner) { (void)pOwner; }
    // After loading: put the loaded values into the owner.
    virtual void FinishLoad(CXmlSerializable* pOwner) { (void)pOwner; }
};
