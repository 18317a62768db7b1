// Small text helpers of the dictionary routines. Positions are 1-based, as
// the callers count them.
#pragma once

#include <QString>

namespace qm::dict {

// Strips characters up to and including the blank (0x00-0x20) at both ends.
QString trimControls(const QString& s);

// ASCII letters upper-cased, everything else kept: owner names are bound so.
QString upperAscii(const QString& s);

// A name as a statement must carry it: unchanged where Oracle reads it
// without quotes (an upper-case letter, then upper-case letters, digits,
// "_", "$" or "#", and no reserved word), otherwise in double quotes.
QString SqlName(const QString& name);

// `s` without its tags: every "<" ... ">" cut out; a "<" without a ">"
// after it stays with all that follows.
void StripTags(const QString& s, QString& result);
QString StripTags(const QString& s);

// Position of `subStr` in `s`, searching from `start` (below 1 counts as 1);
// 0 when absent.
int PosEx(const QString& subStr, const QString& s, int start);

// CR and LF each become a blank (CR LF gives two).
void ReplaceLineBreaks(const QString& s, QString& result);
QString ReplaceLineBreaks(const QString& s);

}  // namespace qm::dict
