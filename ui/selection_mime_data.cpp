/*
 * Offers a selection in two formats and puts off the work until one is asked for. The raw bytes
 * come from the source on the first request and are then held; the text is decoded from those
 * bytes and held too. The const getters fill these caches, hence the mutable members.
 */
#include "ui/selection_mime_data.h"

#include "ui/windows1250.h"

#include <QByteArray>
#include <QVariant>

#include <new>
#include <utility>

namespace velorn {

namespace {

const QString PlainText = QStringLiteral("text/plain");

} // namespace

const QString SelectionMimeData::BytesFormat = QStringLiteral("application/x-velorn-windows-1250");

SelectionMimeData::SelectionMimeData(std::string bytes)
    : bytes_(std::move(bytes)) {}

SelectionMimeData::SelectionMimeData(std::function<std::string()> source)
    : source_(std::move(source)) {}

void SelectionMimeData::keep() {
    bytes();
    // Dropped only after the bytes are held: bytes() would otherwise call an empty function, and
    // if it throws, the source is still there for another try.
    source_ = nullptr;
}

const std::string& SelectionMimeData::bytes() const {
    if (!bytes_)
        bytes_ = source_();
    return *bytes_;
}

QStringList SelectionMimeData::formats() const {
    return {PlainText, BytesFormat};
}

bool SelectionMimeData::hasFormat(const QString& mimeType) const {
    return mimeType == PlainText || mimeType == BytesFormat;
}

QVariant SelectionMimeData::retrieveData(const QString& mimeType, QMetaType type) const {
    // Asked for from Qt's event handling, where nothing may be thrown: without the memory
    // for it, the asker gets no data, and the selection stays offered.
    try {
        if (mimeType == BytesFormat)
            return QByteArray::fromStdString(bytes());
        if (mimeType == PlainText) {
            if (!text_) {
                text_ = decodeWindows1250Lines(bytes());
                // Counted after the decoding, so one that ran out of memory does not count.
                ++textsMade_;
            }
            return *text_;
        }
    } catch (const std::bad_alloc&) {
        return {};
    }
    return QMimeData::retrieveData(mimeType, type);
}

} // namespace velorn
