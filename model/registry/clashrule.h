// What a registry kind promises about its ValidateAgainst, so that a registry's Add and Replace ask only
// the stored objects that can reject a candidate instead of all of them:
// - NameOnly: a stored object rejects only a candidate whose name equals its own ignoring case (the
//   exact rule of CQelObject is of this sort);
// - NameOrKey: the same, or a candidate whose non-empty clash key (GetClashKey) equals its own ignoring
//   case;
// - Never: no stored object ever rejects a candidate;
// - Unknown: every stored object is asked, as a walk does.
// A kind that keeps CQelObject's ValidateAgainst is NameOnly. A class that declares its own declares the
// promise beside it, as `static constexpr lfobjectmap::CClashRule<CItsClass> kClash{EClash::...}`. A
// promise made for another class (a base's, inherited) does not count, so a class that overrides
// ValidateAgainst without a promise of its own is asked as Unknown.
#pragma once

namespace lfobjectmap {
enum class EClash { Unknown, NameOnly, NameOrKey, Never };
template <class Owner>
struct CClashRule {
    EClash nRule;
};
}  // namespace lfobjectmap
