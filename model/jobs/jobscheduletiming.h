// The timings of a job schedule: once, daily, weekly or monthly, each with a start and end date, the start
// and end time of day, the time zone they are meant in and the repeat settings. A schedule owns one
// timing; each copy of a schedule has its own.
#pragma once

#include <array>
#include <memory>

#include "platform/oledatetime.h"
#include "platform/types.h"

class CJobScheduleTiming {
public:
    enum ETimingType : int { TIMING_ONCE = 0, TIMING_DAILY = 1, TIMING_WEEKLY = 2, TIMING_MONTHLY = 3 };
    // Repeat settings are minutes within one day.
    static constexpr int kMaxRepeatMinutes = 1439;

    virtual ~CJobScheduleTiming() = default;
    virtual std::shared_ptr<CJobScheduleTiming> Clone() const = 0;

    int GetTimingType() const { return m_nTimingType; }
    const COleDateTime& GetStartDate() const { return m_odtStartDate; }
    void SetStartDate(const COleDateTime& odt) { m_odtStartDate = odt; }
    const COleDateTime& GetEndDate() const { return m_odtEndDate; }
    void SetEndDate(const COleDateTime& odt) { m_odtEndDate = odt; }
    // Only the time of day of the two times counts.
    const COleDateTime& GetStartTime() const { return m_odtStartTime; }
    void SetStartTime(const COleDateTime& odt) { m_odtStartTime = odt; }
    const COleDateTime& GetEndTime() const { return m_odtEndTime; }
    void SetEndTime(const COleDateTime& odt) { m_odtEndTime = odt; }
    int GetTimezoneId() const { return m_nTimezoneId; }
    void SetTimezoneId(int nTimezoneId) { m_nTimezoneId = nTimezoneId; }
    // A value outside 0 to 1439 leaves the setting unchanged.
    int GetRepeatInterval() const { return m_nRepeatInterval; }
    void SetRepeatInterval(int nMinutes);
    int GetRepeatTime() const { return m_nRepeatTime; }
    void SetRepeatTime(int nMinutes);

protected:
    explicit CJobScheduleTiming(int nTimingType);
    CJobScheduleTiming(const CJobScheduleTiming& other) = default;
    CJobScheduleTiming& operator=(const CJobScheduleTiming& other) = default;

private:
    int m_nTimingType;
    COleDateTime m_odtStartDate;
    COleDateTime m_odtEndDate;
    COleDateTime m_odtStartTime;
    COleDateTime m_odtEndTime;
    int m_nTimezoneId;
    int m_nRepeatInterval = 0;
    int m_nRepeatTime = 0;
};

// A timing of a given number of flags (week days, months) that is also read and written as a bit mask:
// flag i is bit value 2 to the power i.
template <size_t N>
class CTimingFlags {
public:
    CTimingFlags() { m_flags.fill(true); }
    bool Get(int i) const { return i >= 0 && i < static_cast<int>(N) && m_flags[static_cast<size_t>(i)]; }
    // An index outside the flags does nothing.
    void Set(int i, bool bSet)
    {
        if (i >= 0 && i < static_cast<int>(N)) m_flags[static_cast<size_t>(i)] = bSet;
    }
    LONG GetMask() const
    {
        LONG nMask = 0;
        for (size_t i = 0; i < N; ++i)
            if (m_flags[i]) nMask |= LONG(1) << i;
        return nMask;
    }
    void SetMask(LONG nMask)
    {
        for (size_t i = 0; i < N; ++i) m_flags[i] = (nMask & (LONG(1) << i)) != 0;
    }
    bool operator==(const CTimingFlags& other) const = default;

private:
    std::array<bool, N> m_flags;
};

class CJobScheduleOnce : public CJobScheduleTiming {
public:
    CJobScheduleOnce() : CJobScheduleTiming(TIMING_ONCE) {}
    std::shared_ptr<CJobScheduleTiming> Clone() const override { return std::make_shared<CJobScheduleOnce>(*this); }
};

class CJobScheduleDaily : public CJobScheduleTiming {
public:
    CJobScheduleDaily() : CJobScheduleTiming(TIMING_DAILY) {}
    std::shared_ptr<CJobScheduleTiming> Clone() const override { return std::make_shared<CJobScheduleDaily>(*this); }

    // Days between runs.
    int GetInterval() const { return m_nInterval; }
    void SetInterval(int nInterval) { m_nInterval = nInterval; }

private:
    int m_nInterval = 1;
};

class CJobScheduleWeekly : public CJobScheduleTiming {
public:
    CJobScheduleWeekly() : CJobScheduleTiming(TIMING_WEEKLY) {}
    std::shared_ptr<CJobScheduleTiming> Clone() const override { return std::make_shared<CJobScheduleWeekly>(*this); }

    // Weeks between runs.
    int GetInterval() const { return m_nInterval; }
    void SetInterval(int nInterval) { m_nInterval = nInterval; }
    // Index 0 Monday to 6 Sunday.
    CTimingFlags<7>& GetWeekDays() { return m_weekDays; }
    const CTimingFlags<7>& GetWeekDays() const { return m_weekDays; }

private:
    int m_nInterval = 1;
    CTimingFlags<7> m_weekDays;
};

class CJobScheduleMonthly : public CJobScheduleTiming {
public:
    enum EMonthlyType : int { MONTHLY_NOT_CHOSEN = -1, MONTHLY_DAY_OF_MONTH = 1, MONTHLY_DAY_OF_WEEK = 2 };
    static constexpr int kLastWeekOfMonth = 4;  // DayXOfMonth 0 to 3: the first to fourth; 4: the last

    CJobScheduleMonthly() : CJobScheduleTiming(TIMING_MONTHLY) {}
    std::shared_ptr<CJobScheduleTiming> Clone() const override { return std::make_shared<CJobScheduleMonthly>(*this); }

    int GetMonthlyType() const { return m_nMonthlyType; }
    void SetMonthlyType(int nType) { m_nMonthlyType = nType; }
    int GetDayOfMonth() const { return m_nDayOfMonth; }
    void SetDayOfMonth(int nDay) { m_nDayOfMonth = nDay; }
    int GetDayXOfMonth() const { return m_nDayXOfMonth; }
    void SetDayXOfMonth(int nWeek) { m_nDayXOfMonth = nWeek; }
    // 0 Monday to 6 Sunday.
    int GetDayYOfWeek() const { return m_nDayYOfWeek; }
    void SetDayYOfWeek(int nDay) { m_nDayYOfWeek = nDay; }
    // Index 0 January to 11 December.
    CTimingFlags<12>& GetMonths() { return m_months; }
    const CTimingFlags<12>& GetMonths() const { return m_months; }

private:
    int m_nMonthlyType = MONTHLY_NOT_CHOSEN;
    int m_nDayOfMonth = 1;
    int m_nDayXOfMonth = 0;
    int m_nDayYOfWeek = 0;
    CTimingFlags<12> m_months;
};

// A new timing of the type with its defaults; empty for an unknown type.
std::shared_ptr<CJobScheduleTiming> CreateJobScheduleTiming(int nTimingType);
