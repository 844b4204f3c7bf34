// The entity forms of XML texts that the serialisation framework writes and reads: escaping for
// attribute values (references for the markup characters, for runs of blanks after the first, and for
// every character outside '!' to 'z'), and the unescaping that takes them back. The node tree itself
// converts no entities.
#pragma once

#include <string>
#include <string_view>

// Appends the escaped form of text.
void XmlEscapeAppend(std::u16string& out, std::u16string_view text);

// Appends text with its references resolved: quot, lt, gt and amp in any letter case, #160 as a plain
// blank, decimal and (after a lower-case x) hexadecimal character numbers. Any other reference is
// dropped; an '&' without a following ';' stays as it stands, with the rest of the text.
void XmlUnescapeAppend(std::u16string& out, std::u16string_view text);
