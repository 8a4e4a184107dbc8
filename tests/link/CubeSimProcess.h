#pragma once

// The substitute controller as a real process on a free loopback port, for the link tests.

#include "CubeModel.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class CubeSimProcess
{
public:
    explicit CubeSimProcess(QStringList options = {})
    {
        m_process.setProgram(QStringLiteral(VELLMOOR_CUBESIM_PATH));
        m_process.setArguments(QStringList{"--port", "0", "--quiet", "--dump", m_dump.path()} +
                               options);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return;
        QByteArray out;
        const QRegularExpression listening(QStringLiteral("listening on [^\\n]*:(\\d+)\\n"));
        while (m_process.waitForReadyRead(5000)) {
            out += m_process.readAllStandardOutput();
            const auto match = listening.match(QString::fromLatin1(out));
            if (match.hasMatch()) {
                m_port = match.captured(1).toInt();
                break;
            }
        }
    }
    ~CubeSimProcess()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool running() const { return m_port > 0 && m_process.state() == QProcess::Running; }
    int port() const { return m_port; }
    QString portText() const { return QString::number(m_port); }

    // Frames the controller received, each as it would show it, in editor order.
    int frameCount() const
    {
        return static_cast<int>(
            QDir(m_dump.path()).entryList({"frame-*.ledp"}, QDir::Files).size());
    }
    // Where frame `number` (from 1) was written, when it arrived.
    QString dumpPath(int number) const
    {
        return m_dump.path() + QStringLiteral("/frame-%1.ledp").arg(number, 6, 10, QChar('0'));
    }
    CubeBuffer frame(int number) const
    {
        QFile file(dumpPath(number));
        CubeBuffer cube{};
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            if (bytes.size() == CubeBytes)
                std::copy(bytes.begin(), bytes.end(), cube.begin());
        }
        return cube;
    }
    CubeBuffer lastFrame() const { return frame(frameCount()); }

private:
    QTemporaryDir m_dump;
    QProcess m_process;
    int m_port = 0;
};
