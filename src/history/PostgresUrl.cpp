#include "history/PostgresUrl.h"

#include <QByteArray>
#include <QStringList>
#include <QUrl>

namespace tarsyn::history {

namespace {

bool isHexDigit(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

bool decode(const QString& text, QString* out) {
    // Percent-decoding that refuses a stray '%' instead of passing it through silently.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('%')) continue;
        if (i + 2 >= text.size() || !isHexDigit(text.at(i + 1)) || !isHexDigit(text.at(i + 2))) return false;
    }
    *out = QUrl::fromPercentEncoding(text.toUtf8());
    return true;
}

bool parsePort(const QString& text, int* port) {
    bool ok = false;
    const int p = text.toInt(&ok);
    if (!ok || p < 1 || p > 65535 || text.startsWith(QLatin1Char('+'))) return false;
    *port = p;
    return true;
}

// libpq keywords a URL may carry besides the ones above; anything else is most likely a typo.
const QStringList& passThroughKeys() {
    static const QStringList kKeys = {
        QStringLiteral("sslmode"),
        QStringLiteral("sslcert"),
        QStringLiteral("sslkey"),
        QStringLiteral("sslrootcert"),
        QStringLiteral("sslcrl"),
        QStringLiteral("connect_timeout"),
        QStringLiteral("application_name"),
        QStringLiteral("options"),
        QStringLiteral("target_session_attrs"),
        QStringLiteral("keepalives"),
        QStringLiteral("keepalives_idle"),
        QStringLiteral("passfile"),
        QStringLiteral("gssencmode"),
        QStringLiteral("hostaddr"),
        QStringLiteral("service"),
    };
    return kKeys;
}

}  // namespace

bool PostgresUrl::parse(const QString& url, PostgresUrl* out, QString* error) {
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    PostgresUrl r;
    QString rest;
    for (const char* scheme : {"postgresql://", "postgres://"}) {
        if (url.startsWith(QLatin1String(scheme), Qt::CaseInsensitive)) {
            rest = url.mid(qsizetype(qstrlen(scheme)));
            break;
        }
    }
    if (rest.isNull())
        return fail(
            QStringLiteral("it does not start with postgresql:// "
                           "(expected postgresql://user[:password]@host[:port]/dbname)"));

    QString query;
    const qsizetype q = rest.indexOf(QLatin1Char('?'));
    if (q >= 0) {
        query = rest.mid(q + 1);
        rest.truncate(q);
    }
    QString authority = rest;
    QString path;
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash >= 0) {
        authority = rest.left(slash);
        path = rest.mid(slash + 1);
    }

    // user[:password]@ — the last '@' ends the user part, so an unencoded '@' in a password still works.
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        const QString userInfo = authority.left(at);
        authority = authority.mid(at + 1);
        const qsizetype colon = userInfo.indexOf(QLatin1Char(':'));
        const QString user = colon >= 0 ? userInfo.left(colon) : userInfo;
        if (!decode(user, &r.user)) return fail(QStringLiteral("the user name has a bad %-escape"));
        if (colon >= 0 && !decode(userInfo.mid(colon + 1), &r.password))
            return fail(QStringLiteral("the password has a bad %-escape"));
    }

    // host[:port], host possibly [IPv6] or a percent-encoded socket folder.
    QString hostPart = authority;
    QString portPart;
    if (hostPart.startsWith(QLatin1Char('['))) {
        const qsizetype close = hostPart.indexOf(QLatin1Char(']'));
        if (close < 0) return fail(QStringLiteral("the host has '[' without ']'"));
        portPart = hostPart.mid(close + 1);
        hostPart = hostPart.mid(1, close - 1);
        if (!portPart.isEmpty()) {
            if (!portPart.startsWith(QLatin1Char(':')))
                return fail(QStringLiteral("text after the host's ']'"));
            portPart = portPart.mid(1);
        }
    } else {
        const qsizetype colon = hostPart.lastIndexOf(QLatin1Char(':'));
        if (colon >= 0) {
            portPart = hostPart.mid(colon + 1);
            hostPart = hostPart.left(colon);
        }
    }
    if (!decode(hostPart, &r.host)) return fail(QStringLiteral("the host has a bad %-escape"));
    if (!portPart.isEmpty() && !parsePort(portPart, &r.port))
        return fail(QStringLiteral("the port \"%1\" is not a number from 1 to 65535").arg(portPart));

    if (path.contains(QLatin1Char('/'))) return fail(QStringLiteral("the database name contains '/'"));
    if (!decode(path, &r.database)) return fail(QStringLiteral("the database name has a bad %-escape"));

    QStringList options;
    if (!query.isEmpty()) {
        for (const QString& pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
            const qsizetype eq = pair.indexOf(QLatin1Char('='));
            if (eq <= 0) return fail(QStringLiteral("the parameter \"%1\" has no value").arg(pair.left(40)));
            QString key, value;
            if (!decode(pair.left(eq), &key) || !decode(pair.mid(eq + 1), &value))
                return fail(QStringLiteral("a parameter has a bad %-escape"));
            if (key == QLatin1String("host")) {
                r.host = value;
            } else if (key == QLatin1String("port")) {
                if (!parsePort(value, &r.port))
                    return fail(QStringLiteral("the port \"%1\" is not a number from 1 to 65535").arg(value));
            } else if (key == QLatin1String("user")) {
                r.user = value;
            } else if (key == QLatin1String("password")) {
                r.password = value;
            } else if (key == QLatin1String("dbname")) {
                r.database = value;
            } else if (passThroughKeys().contains(key)) {
                // QPSQL joins its options with blanks into a libpq connection string: quote the value.
                QString quoted = value;
                quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
                    .replace(QLatin1Char('\''), QLatin1String("\\'"));
                if (quoted.contains(QLatin1Char(';')))
                    return fail(QStringLiteral("the parameter \"%1\" contains ';'").arg(key));
                options << key + QStringLiteral("='") + quoted + QLatin1Char('\'');
            } else {
                return fail(
                    QStringLiteral("the parameter \"%1\" is not a PostgreSQL connection parameter").arg(key));
            }
        }
    }
    if (r.database.isEmpty()) return fail(QStringLiteral("no database name (…/dbname)"));
    r.options = options.join(QLatin1Char(';'));
    if (out) *out = r;
    return true;
}

QString PostgresUrl::displayText() const {
    QString text = QStringLiteral("postgresql://");
    if (!user.isEmpty()) text += user + QLatin1Char('@');
    text += host.isEmpty() ? QStringLiteral("localhost") : host;
    if (port > 0) text += QLatin1Char(':') + QString::number(port);
    return text + QLatin1Char('/') + database;
}

}  // namespace tarsyn::history
