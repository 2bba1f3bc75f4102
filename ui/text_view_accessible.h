#pragma once

#include "document/text_model.h"

#include <QString>

#include <cstdint>
#include <functional>

class QAccessibleEvent;
class QObject;

namespace velorn {

// Lets assistive technology read and edit the memo's own view through Qt's text
// interfaces: the text by range, the caret and the selection, offsets that count a line
// break as one character. Installed once; each call after the first does nothing.
void installTextViewAccessible();

// Offsets as assistive technology counts them, over the model: a line end is two bytes
// and one character.
namespace accessibleText {

std::int64_t characterOf(const TextModel& model, std::int64_t position);
std::int64_t positionOfCharacter(const TextModel& model, std::int64_t character);
std::int64_t characterCount(const TextModel& model);
// The text of the characters [from, to), line breaks as \n.
QString characters(const TextModel& model, std::int64_t from, std::int64_t to);

} // namespace accessibleText

// Tells assistive technology what changed in the text that `view` shows, with the text
// that changed while it is small; `send` delivers each event.
void reportTextChange(QObject* view, const TextModel& model, const TextChange& change,
                      const std::function<void(QAccessibleEvent*)>& send);

} // namespace velorn
