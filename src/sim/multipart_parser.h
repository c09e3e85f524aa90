#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>

namespace quillora::sim {

/// One part of a multipart/form-data body.
struct MultipartPart
{
    QByteArray name{};                 ///< the form field's name
    std::optional<QString> fileName{}; ///< the "filename" parameter as sent (UTF-8)
    QByteArray contentType{};          ///< empty when the part has none
    QByteArray body{};
};

/// A body that is not well-formed multipart/form-data.
class MultipartError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// The boundary of a "multipart/form-data; boundary=…" content type (quoted or not), or none
/// when the type is another one or names no boundary.
std::optional<QByteArray> multipartBoundary(const QByteArray &contentType);

/// Splits a multipart/form-data body. Strict: every part needs a Content-Disposition of
/// "form-data" with a name, the body must end with the closing delimiter, and header lines
/// must be well-formed. Throws MultipartError with the reason.
QList<MultipartPart> parseMultipart(const QByteArray &body, const QByteArray &boundary);

} // namespace quillora::sim
