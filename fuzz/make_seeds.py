#!/usr/bin/env python3
"""Writes the hand-made binary seeds of fuzz/corpus that no fixture holds: a tagged value of every kind, nested, and
ZIP archives with the shapes the extractors must refuse (a name climbing out, two entries of one base name, a
symbolic link) beside a plain one with folders, and the browser extension's frames. Fixed dates, so a second run writes the same bytes. Run from the
repository root:

    python3 fuzz/make_seeds.py
"""
import base64
import io
import os
import struct
import zipfile

CORPUS = "fuzz/corpus"


def put(target, name, data):
    os.makedirs(f"{CORPUS}/{target}", exist_ok=True)
    with open(f"{CORPUS}/{target}/{name}", "wb") as out:
        out.write(data)


def u32(v):
    return struct.pack("<I", v)


def f64(v):
    return struct.pack("<d", v)


def text(t):
    b = t.encode()
    return u32(len(b)) + b


def key(k):
    return bytes([4]) + text(k)


# Tags as the value encoding numbers them (src/core/box/ValueFormat.h).
NULL, INT, DOUBLE, BOOL, STRING, BYTES, INTS, DOUBLES, BOOLS, STRINGS, LIST, MAP = range(12)
DATETIME_LOCAL, BIGINT, DATETIME = 16, 17, 18

every_kind = (bytes([MAP]) + u32(9)
              + key("n") + bytes([NULL])
              + key("i") + bytes([INT]) + f64(42)
              + key("d") + bytes([DOUBLE]) + f64(-1.5)
              + key("b") + bytes([BOOL, 1])
              + key("l") + bytes([LIST]) + u32(3)
              + bytes([BYTES]) + u32(2) + b"\x01\x02"
              + bytes([INTS]) + u32(1) + f64(7)
              + bytes([STRINGS]) + u32(2) + text("x") + text("ü")
              + key("t") + bytes([DATETIME]) + f64(1709210096789) + bytes([1])
              + key("lt") + bytes([DATETIME_LOCAL]) + f64(0)
              + key("big") + bytes([BIGINT, 25]) + b"-123456789012345678901234"
              + key("m") + bytes([MAP]) + u32(1) + key("k") + bytes([DOUBLES]) + u32(1) + f64(2.5))
put("value_codec", "every-kind.bin", every_kind)
put("value_codec", "bool-list.bin", bytes([BOOLS]) + u32(3) + b"\x00\x01\x00")

DATE = (2024, 2, 29, 12, 34, 56)


def archive(name, entries, symlink=None):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as zf:
        for entry, data, compression in entries:
            info = zipfile.ZipInfo(entry, DATE)
            info.compress_type = compression
            zf.writestr(info, data)
        if symlink:
            info = zipfile.ZipInfo(symlink[0], DATE)
            info.create_system = 3  # Unix, whose mode bits mark the link
            info.external_attr = 0o120777 << 16
            zf.writestr(info, symlink[1])
    put("zip_archive", name, buf.getvalue())


archive("folders-and-files.zip", [("hive/", b"", zipfile.ZIP_STORED),
                                  ("hive/items.hive", b"\x10\x00\x00\x00" * 8, zipfile.ZIP_DEFLATED),
                                  ("hive/notes.txt", b"hello", zipfile.ZIP_STORED)])
archive("slip-name.zip", [("hive/../../escape.hive", b"x", zipfile.ZIP_STORED)])
archive("same-base-name.zip", [("hive/items.hive", b"a", zipfile.ZIP_STORED),
                               ("old/items.hive", b"b", zipfile.ZIP_STORED)])
archive("symlink.zip", [], ("hive/items.hive", "/etc/passwd"))


# The browser extension's frames as the app's socket carries them: a 4-byte little-endian length, then the JSON.
def browser_frame(body):
    return struct.pack("<I", len(body)) + body


def b64(n, fill=7):
    return base64.b64encode(bytes([fill]) * n)


PAGE = b'"url":"https://a.example.co.uk/login","topUrl":"https://a.example.co.uk/"'
put("browser_frames", "host-then-pair.bin",
    browser_frame(b'{"type":"host","v":1,"origin":"chrome-extension://abcdefghijklmnop/","browser":"chromium"}')
    + browser_frame(b'{"type":"pair","v":1,"publicKey":"' + b64(32) + b'"}'))
put("browser_frames", "open-then-sealed.bin",
    browser_frame(b'{"type":"open","v":1,"pairId":"' + b64(16) + b'","nonce":"' + b64(16, 1) + b'"}')
    + browser_frame(b'{"type":"sealed","seq":0,"box":"' + b64(40) + b'"}')
    + browser_frame(b'{"type":"unlock","pairId":"' + b64(16) + b'"}'))
put("browser_frames", "requests.bin",
    browser_frame(b'{"id":1,"action":"status"}')
    + browser_frame(b'{"id":2,"action":"logins",' + PAGE + b'}')
    + browser_frame(b'{"id":3,"action":"fill",' + PAGE + b',"item":"*.example.co.uk"}')
    + browser_frame(b'{"id":4,"action":"save",' + PAGE
                    + b',"title":"https://user@a.example.co.uk","username":"ana","password":"pw \u00e9"}'))
put("browser_frames", "oversize.bin", browser_frame(b'{"id":1}') + struct.pack("<I", 65537) + b"{")
put("browser_frames", "idn-and-addresses.bin",
    browser_frame(b'{"id":5,"action":"fill","url":"https://xn--bcher-kva.example:8443/","topUrl":'
                  b'"https://B\u00dcCHER.example:8443/","item":"https://[2001:db8::1]"}'))
