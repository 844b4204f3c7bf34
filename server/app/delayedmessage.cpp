/*
 * Builds the command text of a delayed message by using its kind as the index into a table of
 * formats.
 */
#include "server/app/delayedmessage.h"

namespace {

// By kind, 0 to 16.
const char16_t* const s_commands[] = {
    u"RELAGE %d\r", u"RELGRO %d\r", u"REOUGR %d\r", u"REINNU %d\r", u"RELSCR %d\r", u"RELSKI %d\r",
    u"RELROU %d\r", u"RELARE %d\r", u"RELLOC %d\r", u"RELEMB %d\r", u"RELMEM %d\r", u"REPAVA %d\r",
    u"RELWEB %d\r", u"RELBLI %d\r", u"RELPRO %d\r", u"PDLSTA %d\r", u"RELTZM %d\r",
};
// Adding a kind without its command stops the build here.
static_assert(sizeof(s_commands) / sizeof(s_commands[0]) == CDelayedMessage::KIND_LAST + 1);

}  // namespace

bool CDelayedMessage::FormatCommand(CString& strCommand) const
{
    // The sender reads the kind as a 16-bit value.
    const SHORT nKind = static_cast<SHORT>(m_nKind);
    // Checked after the narrowing: 65539 counts as kind 3, while 40000 turns negative and is
    // refused.
    if (nKind < 0 || nKind > KIND_LAST) return false;
    strCommand.Format(s_commands[nKind], static_cast<int>(m_nObjectId));
    return true;
}
