#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "FakeClock.h"
#include "HistoryTestSupport.h"
#include "config/Config.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"
#include "link/LinkError.h"

using namespace tarsyn;
using namespace tarsyn::history;

/// Where the history goes (system.ini, URL), how a reply becomes a row, and the embedded file's set-up.
class TestHistoryLocation : public QObject {
    Q_OBJECT
private slots:
    void parsesPostgresUrls_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("optionsOrError");  // options when ok, a word of the error otherwise

        QTest::newRow("full") << "postgresql://gen:s3cret@db.example:5433/history" << true << "db.example"
                              << 5433 << "gen"
                              << "s3cret"
                              << "history"
                              << "";
        QTest::newRow("no password: libpq looks it up")
            << "postgresql://gen@db/history" << true << "db" << -1 << "gen"
            << ""
            << "history"
            << "";
        QTest::newRow("short scheme, no user") << "postgres://10.0.0.5/h" << true << "10.0.0.5" << -1 << ""
                                               << ""
                                               << "h"
                                               << "";
        QTest::newRow("socket folder percent-encoded") << "postgresql://gen@%2Fvar%2Frun%2Fpostgresql/history"
                                                       << true << "/var/run/postgresql" << -1 << "gen"
                                                       << ""
                                                       << "history"
                                                       << "";
        QTest::newRow("socket folder as query")
            << "postgresql://gen@/history?host=/tmp/pg&port=6000" << true << "/tmp/pg" << 6000 << "gen"
            << ""
            << "history"
            << "";
        QTest::newRow("encoded password with @ and :")
            << "postgresql://gen:a%40b%3Ac@h/d" << true << "h" << -1 << "gen"
            << "a@b:c"
            << "d"
            << "";
        QTest::newRow("IPv6 with port") << "postgresql://u@[::1]:5432/d" << true << "::1" << 5432 << "u"
                                        << ""
                                        << "d"
                                        << "";
        QTest::newRow("pass-through option")
            << "postgresql://u@h/d?sslmode=require" << true << "h" << -1 << "u"
            << ""
            << "d"
            << "sslmode='require'";
        QTest::newRow("not a URL") << "C:\\data\\kalde.mdb" << false << "" << -1 << ""
                                   << ""
                                   << ""
                                   << "postgresql://";
        QTest::newRow("port not a number") << "postgresql://u@h:54x/d" << false << "" << -1 << ""
                                           << ""
                                           << ""
                                           << "port";
        QTest::newRow("port out of range") << "postgresql://u@h:70000/d" << false << "" << -1 << ""
                                           << ""
                                           << ""
                                           << "port";
        QTest::newRow("no database") << "postgresql://u@h:5432/" << false << "" << -1 << ""
                                     << ""
                                     << ""
                                     << "database";
        QTest::newRow("bad escape") << "postgresql://u:pa%zz@h/d" << false << "" << -1 << ""
                                    << ""
                                    << ""
                                    << "password";
        QTest::newRow("unknown parameter") << "postgresql://u@h/d?sslmod=require" << false << "" << -1 << ""
                                           << ""
                                           << ""
                                           << "sslmod";
    }
    void parsesPostgresUrls() {
        QFETCH(QString, url);
        QFETCH(bool, ok);
        QFETCH(QString, optionsOrError);
        PostgresUrl u;
        QString error;
        QCOMPARE(PostgresUrl::parse(url, &u, &error), ok);
        if (!ok) {
            QVERIFY2(error.contains(optionsOrError), qPrintable(error));
            QVERIFY2(!error.contains(QLatin1String("pa%zz")), "the error repeats the password");
            return;
        }
        QTEST(u.host, "host");
        QTEST(u.port, "port");
        QTEST(u.user, "user");
        QTEST(u.password, "password");
        QTEST(u.database, "database");
        QCOMPARE(u.options, optionsOrError);
        QVERIFY(!u.displayText().contains(QLatin1String("s3cret")));
    }

    void locationFromSystemIni_data() {
        QTest::addColumn<QString>("iniText");  // empty: no system.ini at all
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("detail");  // file name, database name or a word of the error
        QTest::newRow("no file") << "" << int(HistoryLocation::Kind::Sqlite) << "kalde.db";
        QTest::newRow("no History section") << "[Set]\r\nflash=6\r\n"
                                            << int(HistoryLocation::Kind::Sqlite) << "kalde.db";
        QTest::newRow("db = 0") << "[History]\r\ndb=0\r\n"
                                << int(HistoryLocation::Kind::Sqlite) << "kalde.db";
        QTest::newRow("URL") << "[history]\r\nDB = postgresql://gen@server/plant\r\n"
                             << int(HistoryLocation::Kind::Postgres) << "plant";
        QTest::newRow("garbage") << "[History]\r\ndb=server:plant\r\n"
                                 << int(HistoryLocation::Kind::Invalid) << "[History] db";
    }
    void locationFromSystemIni() {
        QFETCH(QString, iniText);
        QFETCH(int, kind);
        QFETCH(QString, detail);
        QTemporaryDir dir;
        if (!iniText.isEmpty()) {
            QFile f(dir.filePath("system.ini"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(iniText.toLatin1());
        }
        config::Config config(dir.path());
        const HistoryLocation l = HistoryLocation::fromConfig(config);
        QCOMPARE(int(l.kind), kind);
        if (l.kind == HistoryLocation::Kind::Sqlite) QCOMPARE(l.sqlitePath, dir.filePath(detail));
        if (l.kind == HistoryLocation::Kind::Postgres) QCOMPARE(l.postgres.database, detail);
        if (l.kind == HistoryLocation::Kind::Invalid) {
            QVERIFY2(l.error.contains(detail), qPrintable(l.error));
            // Opening such a store fails with the same clear text instead of guessing.
            HistoryStore store(l);
            QVERIFY(!store.connect());
            QCOMPARE(store.lastError(), l.error);
        }
    }

    void trimsRemark_data() {
        QTest::addColumn<QString>("remark");
        QTest::addColumn<QString>("stored");
        QTest::newRow("plain") << "Set 1"
                               << "Set 1";
        QTest::newRow("blanks and tabs around, blanks inside") << " \t Set  1 \t"
                                                               << "Set  1";
        QTest::newRow("control characters") << QString("\x01\r\nA\x1f") << "A";
        QTest::newRow("non-breaking space is not code <= 32")
            << QString::fromUtf8("\u00a0A\u00a0") << QString::fromUtf8("\u00a0A\u00a0");
        QTest::newRow("only blanks") << "  \t "
                                     << "";
        QTest::newRow("apostrophe") << " O'Brien's ' "
                                    << "O'Brien's '";
    }
    void trimsRemark() {
        QFETCH(QString, remark);
        QTEST(trimRemark(remark), "stored");
    }

    void rowTakesEachValueFromItsPosition() {
        // Field of column i carries i+1: any swapped position or divisor shows.
        const HistoryRow row = rowFromReply(test::countingReply(), "P", "2026-03-01 12:00:00");
        const auto& cols = test::replyColumns();
        for (size_t i = 0; i < cols.size(); ++i) {
            QCOMPARE(QLatin1String(historyColumns()[i].name), QLatin1String(cols[i].name));
            QCOMPARE(row.values[i], double(i + 1) / cols[i].divisor);
        }
        QCOMPARE(row.values[6], 0.7);    // battery ÷10
        QCOMPARE(row.values[16], 0.17);  // power factor ÷100
    }

    void replyPositionsMatchTheLiveBlock_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("value");
        // Fixed points of the live block: data byte k at 7+2k.
        QTest::newRow("sj1 generator voltage A at 67") << 0 << 67 << "00DC" << 220.0;
        QTest::newRow("sj8 mains frequency at 19") << 7 << 19 << "01F4" << 50.0;
        QTest::newRow("sj17 power factor at 45, one byte") << 16 << 45 << "55" << 0.85;
        QTest::newRow("sj20 mains C at 15") << 19 << 15 << "FFFF" << 65535.0;
        QTest::newRow("sj15 power at 35, max") << 14 << 35 << "FFFF" << 6553.5;
    }
    void replyPositionsMatchTheLiveBlock() {
        QFETCH(int, column);
        QFETCH(int, position);
        QFETCH(QString, field);
        QString reply = test::liveReply({});
        reply.replace(position - 1, field.size(), field);
        QTEST(rowFromReply(reply, "P", "t").values[size_t(column)], "value");
    }

    void badReplyFieldRaises_data() {
        QTest::addColumn<QString>("reply");
        QString bad = test::countingReply();
        bad[98] = QLatin1Char('G');  // engine speed at 99
        QTest::newRow("non-hex engine speed") << bad;
        QTest::newRow("cut before the last field") << test::countingReply().left(100);
    }
    void badReplyFieldRaises() {
        QFETCH(QString, reply);
        QVERIFY_THROWS_EXCEPTION(link::ConversionError, rowFromReply(reply, "P", "t"));
    }

    void factoryCreatesTheEmbeddedFile() {
        QTemporaryDir dir;
        config::Config config(dir.path());
        auto store = HistoryStore::open(config);
        QVERIFY2(store->isOpen(), qPrintable(store->lastError()));
        QVERIFY(QFile::exists(dir.filePath("kalde.db")));
        QSqlQuery q(QSqlDatabase::database(store->connectionName()));
        QVERIFY(q.exec("PRAGMA journal_mode") && q.next());
        QCOMPARE(q.value(0).toString(), QString("wal"));
        QVERIFY(q.exec("PRAGMA synchronous") && q.next());
        QCOMPARE(q.value(0).toInt(), 2);  // FULL
        QVERIFY(q.exec("SELECT name FROM sqlite_master ORDER BY name"));
        QStringList names;
        while (q.next()) names << q.value(0).toString();
        QCOMPARE(names, QStringList({"24xs", "24xs_port_sj", "24xs_port_sj_values", "24xs_sj", "nls",
                                     "nls_port_sj", "nls_port_sj_values", "nls_sj"}));
        // The purge and the per-device read use the indexes, not a scan of every device's rows.
        QVERIFY(q.exec("EXPLAIN QUERY PLAN DELETE FROM \"24xs\" WHERE \"sj\" < '2026'") && q.next());
        QVERIFY2(q.value(3).toString().contains("24xs_sj"), qPrintable(q.value(3).toString()));
        QVERIFY(q.exec("EXPLAIN QUERY PLAN SELECT * FROM \"nls\" WHERE \"port\" = 'a' AND \"sj\" >= '2026' "
                       "ORDER BY \"sj\"") &&
                q.next());
        QVERIFY2(q.value(3).toString().contains("nls_port_sj"), qPrintable(q.value(3).toString()));
        // The curves read of one value column never leaves the index.
        QVERIFY(q.exec("EXPLAIN QUERY PLAN SELECT \"sj\", \"sj13\" FROM \"24xs\" WHERE \"port\" = 'a' AND "
                       "\"sj\" >= '2026' ORDER BY \"sj\"") &&
                q.next());
        QVERIFY2(q.value(3).toString().contains("COVERING INDEX 24xs_port_sj_values"),
                 qPrintable(q.value(3).toString()));
        q.finish();
        // Connecting again to an existing file keeps its rows.
        store->appendRows(HistoryTable::Hour,
                          {rowFromReply(test::countingReply(), "A", "2026-03-01 12:00:00")});
        q = QSqlQuery();
        store.reset();
        store = HistoryStore::open(config);
        QCOMPARE(store->rowCount(HistoryTable::Hour), 1);
    }

    void unopenableStoreKeepsItsRowsUntilItOpens() {
        QTemporaryDir dir;
        const QString folder = dir.filePath("not-yet");
        HistoryStore store(HistoryLocation::sqliteFile(folder + "/kalde.db"));
        QVERIFY(!store.connect());
        QVERIFY2(store.lastError().contains("kalde.db"), qPrintable(store.lastError()));

        test::FakeClock clock;
        QStringList errors;
        HistoryRecorder recorder(
            store, clock, [] { return QString("0"); }, [] { return QString("0"); },
            [&](const QString& e) { errors << e; });
        QSignalSpy status(&recorder, &HistoryRecorder::statusChanged);
        QSignalSpy waiting(&recorder, &HistoryRecorder::waitingChanged);
        QVERIFY(!recorder.isOk());
        const QDateTime start = clock.now();
        for (int i = 0; i < 10; ++i) {  // 20 s of replies, every one due in both tables
            clock.advanceSecs(2);
            recorder.recordLiveReply(test::countingReply(quint32(i)), "A");
            recorder.flush();
        }
        QCoreApplication::processEvents();
        QVERIFY(errors.isEmpty());  // the caller has shown store.lastError() at start-up
        QCOMPARE(status.count(), 0);
        QVERIFY(!waiting.isEmpty());
        QVERIFY2(recorder.statusText().contains("20 rows wait"), qPrintable(recorder.statusText()));

        QVERIFY(QDir().mkpath(folder));
        recorder.flush();  // the writer tries again: every waiting row goes in with its own time
        QVERIFY(recorder.isOk());
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.at(0).at(0).toBool(), true);
        QVERIFY(store.connect());
        for (HistoryTable t : {HistoryTable::Day, HistoryTable::Hour}) {
            const QVector<HistoryRow> rows = store.rowsSince(t, "A", QDateTime());
            QCOMPARE(rows.size(), 10);
            for (int i = 0; i < 10; ++i) {
                QCOMPARE(rows[i].sj, stampText(start.addSecs(2 * (i + 1))));
                QCOMPARE(rows[i].values[0], double(i + 1));  // sj1 of reply i
            }
        }
        QVERIFY(errors.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHistoryLocation)
#include "tst_historyLocation.moc"
