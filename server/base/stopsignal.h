// Whether the server is asked to stop: long work of any thread looks at it between two of its steps and
// ends early once it is set.
#pragma once

class IStopSignal {
public:
    virtual bool IsStopRequested() const = 0;

protected:
    ~IStopSignal() = default;
};
