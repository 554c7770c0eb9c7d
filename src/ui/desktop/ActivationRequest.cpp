/*
 * Gathers the launch values from the environment, a service's token or a message, and turns them
 * into lines of "name=value" and back. Whatever the source, a value passes the same check, and one
 * that fails becomes empty instead of raising an error.
 */
#include "ui/desktop/ActivationRequest.hpp"

#include <QList>

#include <algorithm>

namespace {

constexpr char tokenKey[] = "XDG_ACTIVATION_TOKEN";
constexpr char startupIdKey[] = "DESKTOP_STARTUP_ID";

// Visible ASCII, without the quote and backslash that the X11 startup messages would need escaped.
bool acceptable(const QByteArray& value)
{
    // The range excludes the line break too, so a checked value can't break up the lines of
    // encoded(). An empty value passes.
    return value.size() <= ActivationRequest::maxValueBytes && std::ranges::all_of(value, [](char c) {
               return c > ' ' && c < 0x7f && c != '"' && c != '\\';
           });
}

QByteArray acceptableOrEmpty(const QByteArray& value)
{
    return acceptable(value) ? value : QByteArray();
}

} // namespace

ActivationRequest ActivationRequest::fromEnvironment()
{
    return {acceptableOrEmpty(qgetenv(tokenKey)), acceptableOrEmpty(qgetenv(startupIdKey))};
}

ActivationRequest ActivationRequest::fromServiceToken(const QByteArray& token)
{
    return {acceptableOrEmpty(token), acceptableOrEmpty(token)};
}

QByteArray ActivationRequest::encoded() const
{
    return QByteArray(tokenKey) + '=' + token + '\n' + startupIdKey + '=' + startupId + '\n';
}

ActivationRequest ActivationRequest::parse(const QByteArray& message)
{
    ActivationRequest request;
    if (message.size() > maxMessageBytes) return request;
    for (const QByteArray& line : message.split('\n')) {
        // Splits at the first '=', so a value may hold more of them: "a=b" survives whole. For a
        // repeated name the last line counts, even if its value is dropped.
        const qsizetype equals = line.indexOf('=');
        if (equals < 0) continue;
        const QByteArray key = line.left(equals);
        const QByteArray value = acceptableOrEmpty(line.mid(equals + 1));
        if (key == tokenKey) request.token = value;
        else if (key == startupIdKey) request.startupId = value;
    }
    return request;
}
