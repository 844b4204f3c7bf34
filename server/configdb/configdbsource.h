// Writable connections to the configuration database for work outside the database thread.
#pragma once

#include <memory>

class IQelDb;

class IConfigDbSource {
public:
    // A connection of its own, connected, errors only logged; null when it cannot be had.
    virtual std::shared_ptr<IQelDb> OpenConfigDb() = 0;

protected:
    ~IConfigDbSource() = default;
};
