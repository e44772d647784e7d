// Base of every object an XVector holds: the vector deletes its items through this virtual
// destructor, so any class whose objects go into a vector derives from XObject.
#pragma once

class XObject {
public:
    XObject() = default;
    XObject(const XObject &) = default;
    XObject &operator=(const XObject &) = default;
    virtual ~XObject();
};
