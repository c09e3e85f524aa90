/*
 * Breaks a multipart/form-data body into parts, each with its field name, file name, content type
 * and bytes. multipartBoundary takes the boundary out of a Content-Type value; parseMultipart cuts
 * the body at that boundary and hands each slice to readPart, which reads the headers and leaves
 * the bytes after them as they are. Body parsing is strict: one malformed part raises
 * MultipartError for the whole body, so a caller never gets a partial list.
 */
#include "multipart_parser.h"

using namespace Qt::StringLiterals;

namespace quillora::sim {

namespace {

/// Splits "a; b=c; d=\"e;f\"" at the semicolons that are outside quotes.
QList<QByteArray> splitParameters(const QByteArray &value)
{
    QList<QByteArray> items;
    QByteArray current;
    bool quoted = false;
    for (const char c : value) {
        // The quote marks stay in the item; unquote takes them off later.
        if (c == '"')
            quoted = !quoted;
        if (c == ';' && !quoted) {
            items.append(current.trimmed());
            current.clear();
        } else {
            current.append(c);
        }
    }
    if (quoted)
        throw MultipartError("unterminated quoted parameter in \"" + value.toStdString() + '"');
    // Appended even when nothing follows the last semicolon, so "form-data; name=a;" gives a
    // third, empty item, which readDisposition refuses because it has no "=".
    items.append(current.trimmed());
    return items;
}

/// Form-data senders write a quote and line breaks in a file name as %22, %0D and %0A.
QString fileNameOf(QByteArray raw)
{
    raw.replace("%22", "\"").replace("%0D", "\r").replace("%0A", "\n");
    return QString::fromUtf8(raw);
}

QByteArray unquote(const QByteArray &value)
{
    // A single quote mark both starts and ends with one, so the size check leaves it unchanged.
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        return value.mid(1, value.size() - 2);
    return value;
}

void readDisposition(MultipartPart &part, const QByteArray &value)
{
    const QList<QByteArray> items = splitParameters(value);
    if (items.isEmpty() || items.first().toLower() != "form-data")
        throw MultipartError("Content-Disposition is not form-data: " + value.toStdString());
    for (qsizetype i = 1; i < items.size(); ++i) {
        const qsizetype equals = items.at(i).indexOf('=');
        if (equals < 0)
            throw MultipartError("malformed Content-Disposition parameter: " +
                                 items.at(i).toStdString());
        const QByteArray key = items.at(i).left(equals).trimmed().toLower();
        const QByteArray raw = items.at(i).mid(equals + 1).trimmed();
        if (key == "name")
            part.name = unquote(raw);
        else if (key == "filename")
            part.fileName = fileNameOf(unquote(raw));
    }
    if (part.name.isEmpty())
        throw MultipartError("a part without a field name");
}

MultipartPart readPart(const QByteArray &text)
{
    MultipartPart part;
    // The first blank line ends the headers; later ones belong to the body.
    const qsizetype headEnd = text.indexOf("\r\n\r\n");
    if (headEnd < 0)
        throw MultipartError("a part without the blank line after its headers");
    const QByteArray head = text.left(headEnd);
    part.body = text.mid(headEnd + 4);
    bool hasDisposition = false;
    QList<QByteArray> lines;
    for (qsizetype start = 0; start <= head.size();) {
        qsizetype end = head.indexOf("\r\n", start);
        if (end < 0)
            end = head.size();
        lines.append(head.mid(start, end - start));
        start = end + 2;
    }
    for (const QByteArray &trimmed : std::as_const(lines)) {
        // The lines were split at CRLF, so a CR or LF found here stood alone. Without this check,
        // two headers joined by a bare LF would be read as one.
        if (trimmed.contains('\r') || trimmed.contains('\n'))
            throw MultipartError("a header line not ended by CRLF");
        if (trimmed.isEmpty())
            continue;
        const qsizetype colon = trimmed.indexOf(':');
        if (colon <= 0)
            throw MultipartError("malformed part header: " + trimmed.toStdString());
        const QByteArray key = trimmed.left(colon).trimmed();
        const QByteArray value = trimmed.mid(colon + 1).trimmed();
        if (key.compare("Content-Disposition", Qt::CaseInsensitive) == 0) {
            readDisposition(part, value);
            hasDisposition = true;
        } else if (key.compare("Content-Type", Qt::CaseInsensitive) == 0) {
            part.contentType = value;
        }
    }
    if (!hasDisposition)
        throw MultipartError("a part without Content-Disposition");
    return part;
}

} // namespace

// An unusable type or boundary gives nullopt, but an unterminated quote makes splitParameters
// throw, so callers have both outcomes to handle.
std::optional<QByteArray> multipartBoundary(const QByteArray &contentType)
{
    const QList<QByteArray> items = splitParameters(contentType);
    if (items.isEmpty() || items.first().toLower() != "multipart/form-data")
        return std::nullopt;
    for (qsizetype i = 1; i < items.size(); ++i) {
        const QByteArray &item = items.at(i);
        if (item.toLower().startsWith("boundary=")) {
            // Taken from the item as received, not from the lower-cased copy, because boundaries
            // are case-sensitive.
            const QByteArray boundary = unquote(item.mid(9));
            if (boundary.isEmpty() || boundary.size() > 70)
                return std::nullopt;
            return boundary;
        }
    }
    return std::nullopt;
}

QList<MultipartPart> parseMultipart(const QByteArray &body, const QByteArray &boundary)
{
    const QByteArray delimiter = "--" + boundary;
    const QByteArray separator = "\r\n" + delimiter;
    // The first delimiter may follow a preamble; every later one follows a CRLF.
    qsizetype position = body.startsWith(delimiter) ? 0 : body.indexOf(separator);
    if (position < 0)
        throw MultipartError("no boundary delimiter in the body");
    if (position > 0)
        position += 2;

    QList<MultipartPart> parts;
    while (true) {
        position += delimiter.size();
        if (body.mid(position, 2) == "--")
            break; // the closing delimiter
        if (body.mid(position, 2) != "\r\n")
            throw MultipartError("a boundary delimiter not followed by CRLF");
        position += 2;
        // The CRLF before a delimiter belongs to the delimiter, not to the part, and a delimiter
        // text in mid-line stays content.
        const qsizetype next = body.indexOf(separator, position);
        if (next < 0)
            throw MultipartError("the body ends without its closing delimiter");
        parts.append(readPart(body.mid(position, next - position)));
        // With boundary "X" and a 7-byte first part at the start of the body, position goes 0, 3,
        // 5; next is 12, and 14 is where the next "--X" begins.
        position = next + 2;
    }
    // Reached when the closing delimiter comes first, as in "--X--".
    if (parts.isEmpty())
        throw MultipartError("a multipart body without parts");
    return parts;
}

} // namespace quillora::sim
