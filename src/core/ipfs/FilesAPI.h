#pragma once

#include "ipfs/IPFSClient.h"
#include "ipfs/IpfsRecords.h"

#include <QCoroTask>

#include <optional>

// The node's mutable file system commands ("files/*"), each one request through the client set with setClient.
// A failure passes the client's IpfsErrorResponse through; an answer that is not the record a command expects is
// an error of Type "unknown".
class FilesAPI {
public:
    void setClient(IPFSClient* client) { m_client = client; }
    IPFSClient* client() const { return m_client; }

    // Creates the file at path or replaces its whole content with the local file's bytes.
    QCoro::Task<IpfsResult<QString>> write(QString path, QString fileName, QString localFile);
    // The file's content as text.
    QCoro::Task<IpfsResult<QString>> read(QString path);
    // The file's content into localFile, which changes only once all of it (at most maxBytes) has arrived.
    QCoro::Task<IpfsResult<qint64>> readToFile(QString path, QString localFile, qint64 maxBytes);
    // With parents, so a folder that exists is no failure.
    QCoro::Task<IpfsResult<QString>> mkdir(QString path);
    // Without arguments, the MFS root.
    QCoro::Task<IpfsResult<FilesLsResponse>> ls(std::optional<QString> arg = std::nullopt,
                                                std::optional<bool> longListing = std::nullopt);
    QCoro::Task<IpfsResult<FilesStatResponse>> stat(QString path);
    // Fails with "... already has entry ..." when the destination's name is taken.
    QCoro::Task<IpfsResult<QString>> cp(QString destination, QString source);
    // Moves within the node; used to put a fully written file in place under its final name.
    QCoro::Task<IpfsResult<QString>> mv(QString source, QString destination);
    QCoro::Task<IpfsResult<QString>> rm(QString path);

private:
    IPFSClient* m_client = nullptr;
};
