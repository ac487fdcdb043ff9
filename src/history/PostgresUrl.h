#pragma once

#include <QString>

namespace tarsyn::history {

/// Connection parameters of a shared history on PostgreSQL, read from a URL
/// postgresql://user[:password]@host[:port]/dbname[?key=value&…]. The host may be a socket folder,
/// percent-encoded (%2Fvar%2Frun%2Fpostgresql) or given as ?host=/path; user, password, port and
/// dbname may also come as query keys. Every other key (sslmode, connect_timeout…) is handed to libpq
/// as it stands. An empty password lets libpq take it from PGPASSWORD or ~/.pgpass.
struct PostgresUrl {
    QString host;   ///< name, address, or socket folder (starts with '/'); empty = libpq default
    int port = -1;  ///< -1 = libpq default
    QString user;
    QString password;
    QString database;
    QString options;  ///< "key=value;key=value" for QSqlDatabase::setConnectOptions

    /// Parses `url`; on a malformed URL returns false and says what is wrong in `error` (never
    /// repeating the password).
    static bool parse(const QString& url, PostgresUrl* out, QString* error);

    /// The URL again with the password left out, fit for messages.
    QString displayText() const;
};

}  // namespace tarsyn::history
