// The real orvi-browser-host between a pipe (the browser's side) and a real local socket server standing in for the
// app, under a temporary XDG_RUNTIME_DIR.
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <nlohmann/json.hpp>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Spreads the length over four bytes, lowest first, so 65537 becomes 01 00 01 00. It is kept apart
// from frame() so that a row can announce a length without sending the body.
QByteArray header(quint32 length) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[i] = char(length >> (8 * i));
    }
    return bytes;
}

// Both sides' frames have a little-endian length here: the browser's native order on this machine and the socket's.
QByteArray frame(const QByteArray& body) {
    return header(quint32(body.size())) + body;
}

// The bodies of the whole frames in a stream.
QList<QByteArray> frames(const QByteArray& stream) {
    // Walks the stream from one header to the next and stops at the first incomplete frame,
    // leaving it out. With the bytes 02 00 00 00 h i 05 00 it returns just "hi", because the two
    // bytes left are no full header. Callers that poll a growing buffer therefore parse it from
    // the start each time.
    QList<QByteArray> out;
    qsizetype at = 0;
    while (stream.size() - at >= 4) {
        const auto* p = reinterpret_cast<const uchar*>(stream.constData() + at);
        // The top byte is widened to unsigned first: as a plain int, a byte of 0x80 or more
        // shifted by 24 would reach the sign bit.
        const quint32 length = p[0] | p[1] << 8 | p[2] << 16 | quint32(p[3]) << 24;
        // The claimed length is compared with the bytes that remain, in signed arithmetic, so a
        // huge length reads as "not all here yet".
        if (stream.size() - at - 4 < qsizetype(length)) {
            break;
        }
        out << stream.mid(at + 4, length);
        at += 4 + qsizetype(length);
    }
    return out;
}

// The same, for comparing: a body over 64 bytes is named by its size.
QStringList bodies(const QByteArray& stream) {
    QStringList out;
    for (const QByteArray& body : frames(stream)) {
        // A body of exactly 64 bytes is still shown as text; the 65536-byte ones become "<65536
        // bytes>", the form the expected columns must use.
        out << (body.size() > 64 ? QStringLiteral("<%1 bytes>").arg(body.size()) : QString::fromUtf8(body));
    }
    return out;
}

// Who ends the run once the expected frames have arrived. With none, relay() closes nothing and
// the host has to exit by itself.
enum class Ending { none, closeStdin, appCloses };
// Whether the app listens; a stale socket is the file a killed app left behind, with nobody listening.
enum class App { running, absent, stale };
// Where the socket is: under XDG_RUNTIME_DIR, or in the state folder when XDG_RUNTIME_DIR is unset or empty.
enum class Place { runtime, unset, empty };

// A socket file with nobody listening: bound, then closed.
bool leaveStaleSocket(const QString& path) {
    // Closing a bound socket does not remove its file, so the path stays while a connection to it
    // is refused, since listen() was never called.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The extra byte copies the terminating NUL that QByteArray keeps after its data.
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()) + 1);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound && QFileInfo::exists(path);
}

// The name of this test process, which is the host's parent, as the kernel reports it with a
// trailing newline that is trimmed here. relay() expects it in the "browser" field of the host's
// frame.
QString parentComm() {
    QFile comm(QStringLiteral("/proc/self/comm"));
    if (!comm.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(comm.readAll().trimmed());
}

} // namespace

// A data-driven test: relay() runs once for each row of relay_data(), with its own temporary home,
// server and host process, so no state passes between rows.
class TestBrowserHost : public QObject {
    Q_OBJECT

private slots:
    void relay_data();
    void relay();
};

// Values in a row must follow the order and types of the columns, which relay() fetches by name.
// The enums travel as int and are cast back there. The appReceives column leaves out the host's
// own frame, which is checked separately against origin.
void TestBrowserHost::relay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("appState");
    QTest::addColumn<int>("place");
    QTest::addColumn<QByteArray>("extensionSends");
    QTest::addColumn<QByteArray>("appSends");
    QTest::addColumn<int>("ending");
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QStringList>("appReceives");
    QTest::addColumn<QStringList>("extensionReceives");
    QTest::addColumn<int>("exitCode");

    const QStringList chromium{QStringLiteral("chrome-extension://abcdefghijklmnop/")};
    const QString chromiumOrigin = chromium.first();
    // This body and the next both contain "pair", the word relay() searches for in the error
    // stream to detect leaked content.
    const QByteArray pair = R"({"type":"pair","v":1,"publicKey":"x"})";
    const QByteArray code = R"({"type":"pair-code","publicKey":"y"})";
    // The largest body the rows expect to pass; one byte more, 65537, is expected to be refused.
    const QByteArray big(65536, 'b');

    QTest::addRow("relays both ways, then stdin closes")
        << chromium << int(App::running) << int(Place::runtime) << frame(pair) + frame("second")
        << frame(code) + frame("answer") << int(Ending::closeStdin) << chromiumOrigin << QStringList{pair, "second"}
        << QStringList{code, "answer"} << 0;
    QTest::addRow("the app closes the socket")
        << chromium << int(App::running) << int(Place::runtime) << frame(pair) << frame(code) << int(Ending::appCloses)
        << chromiumOrigin << QStringList{pair} << QStringList{code} << 0;
    // Here the expected origin is the second argument, as the first is a path.
    QTest::addRow("Firefox's arguments")
        << QStringList{QStringLiteral("/usr/lib/mozilla/native-messaging-hosts/io.orvi.browser.json"),
                       QStringLiteral("browser@orvi.io")}
        << int(App::running) << int(Place::runtime) << frame(pair) << QByteArray() << int(Ending::closeStdin)
        << QStringLiteral("browser@orvi.io") << QStringList{pair} << QStringList{} << 0;
    // After the JSON is parsed, the quote and backslash must come back unchanged, while the
    // newline must have become a question mark.
    QTest::addRow("an origin with quotes and controls")
        << QStringList{QStringLiteral("chrome-extension://a\"b\\c\nd/")} << int(App::running) << int(Place::runtime)
        << QByteArray() << QByteArray() << int(Ending::closeStdin) << QStringLiteral("chrome-extension://a\"b\\c?d/")
        << QStringList{} << QStringList{} << 0;
    QTest::addRow("frames at the bound, both ways")
        << chromium << int(App::running) << int(Place::runtime) << frame(big) << frame(big) << int(Ending::closeStdin)
        << chromiumOrigin << QStringList{"<65536 bytes>"} << QStringList{"<65536 bytes>"} << 0;
    // Only the header is sent: the host must refuse it at once, not wait for a body it would never read.
    QTest::addRow("oversize from the browser")
        << chromium << int(App::running) << int(Place::runtime) << frame(pair) + header(65537) << QByteArray()
        << int(Ending::none) << chromiumOrigin << QStringList{pair} << QStringList{} << 1;
    QTest::addRow("garbage length from the browser")
        << chromium << int(App::running) << int(Place::runtime) << QByteArray("\xff\xff\xff\xff{}", 6) << QByteArray()
        << int(Ending::none) << chromiumOrigin << QStringList{} << QStringList{} << 1;
    // The valid frame ahead of the oversize header must still reach the extension before the host
    // exits with 1.
    QTest::addRow("oversize from the app")
        << chromium << int(App::running) << int(Place::runtime) << QByteArray() << frame(code) + header(1u << 24)
        << int(Ending::none) << chromiumOrigin << QStringList{} << QStringList{code} << 1;
    // The header promises 10 bytes and 5 come. Unlike an end of stdin between frames, which gives
    // exit code 0, this must give 1.
    QTest::addRow("a frame cut off by the end of stdin")
        << chromium << int(App::running) << int(Place::runtime) << header(10) + "short" << QByteArray()
        << int(Ending::closeStdin) << chromiumOrigin << QStringList{} << QStringList{} << 1;
    // With no app to connect to, the host answers by itself and exits with 0 while its stdin is
    // still open. The origin is empty because relay() compares it only when the app runs.
    QTest::addRow("the app is not running")
        << chromium << int(App::absent) << int(Place::runtime) << frame(pair) << QByteArray() << int(Ending::none)
        << QString() << QStringList{} << QStringList{R"({"type":"unavailable"})"} << 0;
    QTest::addRow("a stale socket") << chromium << int(App::stale) << int(Place::runtime) << frame(pair) << QByteArray()
                                    << int(Ending::none) << QString() << QStringList{}
                                    << QStringList{R"({"type":"unavailable"})"} << 0;
    QTest::addRow("empty XDG_RUNTIME_DIR: the state folder")
        << chromium << int(App::running) << int(Place::empty) << frame(pair) << frame(code) << int(Ending::closeStdin)
        << chromiumOrigin << QStringList{pair} << QStringList{code} << 0;
    QTest::addRow("no XDG_RUNTIME_DIR: the state folder")
        << chromium << int(App::running) << int(Place::unset) << frame(pair) << frame(code) << int(Ending::closeStdin)
        << chromiumOrigin << QStringList{pair} << QStringList{code} << 0;
}

void TestBrowserHost::relay() {
    QFETCH(QStringList, arguments);
    QFETCH(int, appState);
    QFETCH(int, place);
    const bool appRunning = App(appState) == App::running;
    const bool runtimeDir = Place(place) == Place::runtime;
    QFETCH(QByteArray, extensionSends);
    QFETCH(QByteArray, appSends);
    QFETCH(int, ending);
    QFETCH(QString, origin);
    QFETCH(QStringList, appReceives);
    QFETCH(QStringList, extensionReceives);
    QFETCH(int, exitCode);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString folder =
        runtimeDir ? home.filePath(QStringLiteral("run/orvi")) : home.filePath(QStringLiteral(".local/state/orvi"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QLocalServer server;
    // Has to be set before listen(), which creates the socket with these access rights.
    server.setSocketOptions(QLocalServer::UserAccessOption);
    const QString socket = folder + QStringLiteral("/browser.sock");
    if (appRunning) {
        QVERIFY(server.listen(socket));
    } else if (App(appState) == App::stale) {
        QVERIFY(leaveStaleSocket(socket));
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    // Removed first, so that the value from the machine running the test cannot reach the host;
    // the empty case below then sets it to an empty string, which differs from unset.
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    if (runtimeDir) {
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    } else if (Place(place) == Place::empty) {
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString());
    }
    QProcess host;
    host.setProcessEnvironment(environment);
    host.start(QStringLiteral(ORVI_BROWSER_HOST_PATH), arguments);
    QVERIFY(host.waitForStarted());

    QByteArray atApp;
    QLocalSocket* app = nullptr;
    if (appRunning) {
        QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 10000);
        app = server.nextPendingConnection();
        // Connected before the first read: bytes that arrived earlier raise no signal for this
        // handler, so the readAll() after it picks them up.
        connect(app, &QLocalSocket::readyRead, this, [&atApp, app] { atApp += app->readAll(); });
        atApp += app->readAll();
        // The host's own frame comes first, before anything of the extension's.
        QTRY_VERIFY_WITH_TIMEOUT(!bodies(atApp).isEmpty(), 10000);
        // With exceptions off, malformed JSON gives a discarded value, which fails the is_object()
        // check instead of throwing.
        const auto hostFrame = nlohmann::json::parse(frames(atApp).first().toStdString(), nullptr, false);
        QVERIFY(hostFrame.is_object());
        // The exact count makes an additional field fail the test too.
        QCOMPARE(hostFrame.size(), size_t(4));
        QCOMPARE(hostFrame["type"], "host");
        QCOMPARE(hostFrame["v"], 1);
        QCOMPARE(QString::fromStdString(hostFrame["origin"].get<std::string>()), origin);
        QCOMPARE(QString::fromStdString(hostFrame["browser"].get<std::string>()), parentComm());
        app->write(appSends);
    }
    host.write(extensionSends);

    QByteArray atExtension;
    connect(&host, &QProcess::readyReadStandardOutput, this,
            [&atExtension, &host] { atExtension += host.readAllStandardOutput(); });
    // Drops the host's own frame, already checked above. When no app is running atApp stays empty,
    // and so does this list.
    auto appFrames = [&] {
        QStringList frames = bodies(atApp);
        if (!frames.isEmpty()) {
            frames.removeFirst();
        }
        return frames;
    };
    // Both directions are awaited before anything is closed, as closing earlier could cut off
    // frames still on their way.
    QTRY_COMPARE_WITH_TIMEOUT(appFrames(), appReceives, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(bodies(atExtension), extensionReceives, 10000);

    if (Ending(ending) == Ending::closeStdin) {
        host.closeWriteChannel();
    } else if (Ending(ending) == Ending::appCloses) {
        // app is set here, because the row with this ending has the app running.
        app->disconnectFromServer();
    }
    // (waitForFinished says false for a process that has already finished.)
    QVERIFY(host.state() == QProcess::NotRunning || host.waitForFinished(10000));
    // Picks up output that the signal handler has not read yet, so the comparison below sees
    // everything the host wrote.
    atExtension += host.readAllStandardOutput();
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), exitCode);
    // Nothing more came after the frames awaited, on either side, and the app saw the host go.
    QCOMPARE(bodies(atExtension), extensionReceives);
    if (app) {
        QTRY_COMPARE_WITH_TIMEOUT(app->state(), QLocalSocket::UnconnectedState, 10000);
        QCOMPARE(appFrames(), appReceives);
    }
    // A refusal is named on the error stream, without the frame's content.
    const QByteArray errors = host.readAllStandardError();
    if (exitCode != 0) {
        QVERIFY2(errors.contains("orvi-browser-host: "), errors.constData());
    }
    // Holds for successful runs as well, since their frames contain the word too.
    QVERIFY(!errors.contains("pair"));
}

QTEST_GUILESS_MAIN(TestBrowserHost)
#include "tst_browser_host.moc"
