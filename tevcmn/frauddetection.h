// CFraudDetectionState: a survey's fraud-detection figures (speeder and straightliner detection): the
// interview-duration and interview-speed medians, the interview count at the last duration computation
// and the coefficients of the opposed grids.
#pragma once

#include <vector>

#include "platform/types.h"

class CFraudDetectionState {
public:
    double m_dDurationMedian = 0;
    double m_dSpeedMedian = 0;
    LONG m_nCountAtLastComputation = 0;
    std::vector<double> m_arrOpposedCoefficients;

    bool operator==(const CFraudDetectionState& other) const = default;
};
