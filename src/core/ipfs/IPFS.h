#pragma once

#include "ipfs/FilesAPI.h"
#include "ipfs/IPFSClient.h"

#include <memory>

class QNetworkAccessManager;

// The process's one way to the node: its client and the files commands bound to it.
class IPFS {
public:
    // Created on first use (on the thread that runs the requests) and kept for the whole process.
    static IPFS& instance();

    explicit IPFS(QNetworkAccessManager* network);

    IPFS(const IPFS&) = delete;
    IPFS& operator=(const IPFS&) = delete;

    IPFSClient client;
    FilesAPI files;
};
