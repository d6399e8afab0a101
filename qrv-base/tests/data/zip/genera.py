#!/usr/bin/env python3
# Regenerates the ZIP fixtures of the qrv-base tests with real tools: Info-ZIP `zip`, Python's zipfile
# (Deflate, bzip2, LZMA), `7z` (Deflate64) and the `zstd` CLI (Zstandard entries, method 93, which no tool
# here writes into a ZIP, so this script assembles those archives itself), plus the hostile archives of the
# reader's tests. Run it from anywhere; it rewrites the files beside it. The contents are the files
# testo.txt and dati.bin beside it and the generated "long" content of lungo() (the C++ tests make the
# same bytes with the same generator).
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

QUI = os.path.dirname(os.path.abspath(__file__))
OSTILI = os.path.join(QUI, "ostili")
DATA_FISSA = (2024, 5, 17, 10, 30, 0)
MTIME = 1715941800  # 2024-05-17 10:30:00 UTC


def lungo():
    """~150 KB: a 36000-byte block of pseudo-random letters repeated at distances above 32 KiB, with a run of
    70000 zero bytes in between, so that Deflate64 needs its long distances and long lengths."""
    x = 12345
    blocco = bytearray()
    for _ in range(36000):
        x = (x * 1103515245 + 12345) % 2**31
        blocco.append(ord("a") + (x >> 16) % 4)
    blocco = bytes(blocco)
    return blocco * 2 + bytes(70000) + blocco


def leggi(nome):
    with open(os.path.join(QUI, nome), "rb") as f:
        return f.read()


def esegui(*args, cwd):
    subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.DEVNULL)


def zip_grezzo(voci, fine64_voci=None):
    """Assembles an archive from raw entries: dicts with name (bytes), method, data (the stored bytes),
    crc, size, and optionally flag and local_name. fine64_voci writes ZIP64 end records claiming that
    many entries."""
    out = bytearray()
    centrale = bytearray()
    for v in voci:
        offset = len(out)
        nome_locale = v.get("local_name", v["name"])
        intest = struct.pack("<IHHHHHIIIHH", 0x04034B50, 63, v.get("flag", 0), v["method"], 0x5000, 0x58B1,
                             v["crc"], len(v["data"]), v["size"], len(nome_locale), 0)
        out += intest + nome_locale + v["data"]
        centrale += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, (3 << 8) | 63, 63, v.get("flag", 0),
                                v["method"], 0x5000, 0x58B1, v["crc"], len(v["data"]), v["size"],
                                len(v["name"]), 0, 0, 0, 0, 0o100644 << 16, offset) + v["name"]
    inizio = len(out)
    out += centrale
    n = len(voci)
    if fine64_voci is not None:
        pos64 = len(out)
        out += struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, (3 << 8) | 45, 45, 0, 0, fine64_voci, fine64_voci,
                           len(centrale), inizio)
        out += struct.pack("<IIQI", 0x07064B50, 0, pos64, 1)
        n = 0xFFFF
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, n, n, len(centrale) if fine64_voci is None else 0xFFFFFFFF,
                       inizio if fine64_voci is None else 0xFFFFFFFF, 0)
    return bytes(out)


def grezzo_di(archivio, info):
    """The stored (compressed) bytes of one entry."""
    with open(archivio, "rb") as f:
        f.seek(info.header_offset)
        h = f.read(30)
        f.seek(info.header_offset + 30 + struct.unpack("<H", h[26:28])[0] + struct.unpack("<H", h[28:30])[0])
        return f.read(info.compress_size)


def memorizzata(nome, dati, **extra):
    return dict(name=nome, method=0, data=dati, crc=zlib.crc32(dati), size=len(dati), **extra)


def deflate_grezzo(dati):
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    return c.compress(dati) + c.flush()


def zstd(dati, cartella):
    p = os.path.join(cartella, "in")
    with open(p, "wb") as f:
        f.write(dati)
    return subprocess.run(["zstd", "-q", "-19", "-c", p], check=True, stdout=subprocess.PIPE).stdout


def scrivi(percorso, dati):
    with open(percorso, "wb") as f:
        f.write(dati)


def main():
    testo, binario, grande = leggi("testo.txt"), leggi("dati.bin"), lungo()
    with tempfile.TemporaryDirectory() as tmp:
        os.makedirs(os.path.join(tmp, "cartella"))
        for nome, dati in (("testo.txt", testo), ("dati.bin", binario), ("lungo.bin", grande),
                           ("cartella/annidato.txt", testo[:100])):
            scrivi(os.path.join(tmp, nome), dati)
            os.utime(os.path.join(tmp, nome), (MTIME, MTIME))
        os.utime(os.path.join(tmp, "cartella"), (MTIME, MTIME))

        # Info-ZIP: Deflate, a stored .bin, a folder entry; then the same with forced ZIP64 records; then a
        # streamed archive (data descriptors, ZIP64 local fields).
        for nome, opzioni in (("zip-cli.zip", []), ("zip-cli-zip64.zip", ["-fz"])):
            esegui("zip", "-q", "-X", "-r", "-n", ".bin", *opzioni, nome, "testo.txt", "dati.bin", "cartella",
                   cwd=tmp)
            shutil.copy(os.path.join(tmp, nome), os.path.join(QUI, nome))
        # An archive comment sits after the end record, where the reader has to look past it.
        subprocess.run(["zip", "-q", "-X", "-z", "commento.zip", "testo.txt"], cwd=tmp, check=True,
                       input=b"Archivio di prova con commento\n", stdout=subprocess.DEVNULL)
        shutil.copy(os.path.join(tmp, "commento.zip"), os.path.join(QUI, "zip-cli-commento.zip"))
        with open(os.path.join(tmp, "testo.txt"), "rb") as ingresso:
            flusso = subprocess.run(["zip", "-q", "-", "-"], stdin=ingresso, check=True,
                                    stdout=subprocess.PIPE).stdout
        scrivi(os.path.join(QUI, "zip-cli-flusso.zip"), flusso)

        # Python's zipfile: one entry per method.
        with zipfile.ZipFile(os.path.join(QUI, "python-metodi.zip"), "w") as z:
            for nome, dati, metodo in (("stored.txt", testo, zipfile.ZIP_STORED),
                                       ("deflate.bin", grande, zipfile.ZIP_DEFLATED),
                                       ("bzip2.bin", grande, zipfile.ZIP_BZIP2),
                                       ("lzma.bin", grande, zipfile.ZIP_LZMA),
                                       ("vuoto.txt", b"", zipfile.ZIP_DEFLATED),
                                       ("lettere-àè.txt", testo, zipfile.ZIP_DEFLATED)):
                info = zipfile.ZipInfo(nome, DATA_FISSA)
                info.compress_type = metodo
                z.writestr(info, dati)

        # 7-Zip's Deflate64, which must really use what plain Deflate lacks.
        esegui("7z", "a", "-bd", "-tzip", "-mm=Deflate64", "-mx=9", "7z-deflate64.zip", "lungo.bin",
               "testo.txt", "dati.bin", cwd=tmp)
        shutil.copy(os.path.join(tmp, "7z-deflate64.zip"), os.path.join(QUI, "7z-deflate64.zip"))
        with zipfile.ZipFile(os.path.join(QUI, "7z-deflate64.zip")) as z:
            info = z.getinfo("lungo.bin")
            assert info.compress_type == 9, "7z did not write Deflate64"
            grezzo = grezzo_di(os.path.join(QUI, "7z-deflate64.zip"), info)
            try:
                uguale = zlib.decompress(grezzo, -15) == grande
            except zlib.error:
                uguale = False
            assert not uguale, "the Deflate64 entry decodes as plain Deflate; it proves nothing"
            # The raw streams seed the Deflate64 fuzz target.
            semi = os.path.join(os.path.dirname(QUI), "deflate64")
            os.makedirs(semi, exist_ok=True)
            for voce in z.infolist():
                if voce.file_size <= 8192:
                    scrivi(os.path.join(semi, voce.filename + ".raw"), grezzo_di(os.path.join(QUI, "7z-deflate64.zip"), voce))

        # Zstandard entries (method 93): one frame each, and one entry of two frames.
        due_frame = zstd(binario[:1000], tmp) + zstd(binario[1000:], tmp)
        voci = [dict(name=b"zstd.txt", method=93, data=zstd(testo, tmp), crc=zlib.crc32(testo), size=len(testo)),
                dict(name=b"zstd-lungo.bin", method=93, data=zstd(grande, tmp), crc=zlib.crc32(grande),
                     size=len(grande)),
                dict(name=b"zstd-due-frame.bin", method=93, data=due_frame, crc=zlib.crc32(binario),
                     size=len(binario))]
        scrivi(os.path.join(QUI, "zstd.zip"), zip_grezzo(voci))

    # Hostile archives.
    os.makedirs(OSTILI, exist_ok=True)
    piccolo = b"contenuto\n"
    ostili = {
        "duplicato.zip": zip_grezzo([memorizzata(b"a.txt", piccolo), memorizzata(b"a.txt", b"altro\n")]),
        "punti.zip": zip_grezzo([memorizzata(b"../evil.txt", piccolo)]),
        "punti-backslash.zip": zip_grezzo([memorizzata(b"dir\\..\\..\\evil.txt", piccolo)]),
        "assoluto.zip": zip_grezzo([memorizzata(b"/etc/passwd", piccolo)]),
        "assoluto-unita.zip": zip_grezzo([memorizzata(b"C:/Windows/evil.txt", piccolo)]),
        "controllo.zip": zip_grezzo([memorizzata(b"a\x01b.txt", piccolo)]),
        "a-capo.zip": zip_grezzo([memorizzata(b"riga\nnuova.txt", piccolo)]),
        "nome-vuoto.zip": zip_grezzo([memorizzata(b"", piccolo)]),
        "nome-locale-diverso.zip": zip_grezzo([memorizzata(b"innocuo.txt", piccolo, local_name=b"altro.exe")]),
        "cifrato.zip": zip_grezzo([memorizzata(b"segreto.txt", piccolo, flag=1)]),
        "metodo-ignoto.zip": zip_grezzo([dict(memorizzata(b"aes.txt", piccolo), method=99)]),
        "crc-errato.zip": zip_grezzo([dict(memorizzata(b"a.txt", piccolo), crc=zlib.crc32(piccolo) ^ 1)]),
        "voci-oltre-limite.zip": zip_grezzo([memorizzata(b"a.txt", piccolo)], fine64_voci=1_000_000),
    }
    zeri = bytes(10 << 20)
    bomba = deflate_grezzo(zeri)
    ostili["bomba.zip"] = zip_grezzo([dict(name=b"zeri.bin", method=8, data=bomba, crc=zlib.crc32(zeri),
                                           size=len(zeri))])
    ostili["bomba-bugiarda.zip"] = zip_grezzo([dict(name=b"zeri.bin", method=8, data=bomba, crc=zlib.crc32(zeri),
                                                    size=1000)])
    d = deflate_grezzo(testo)
    ostili["flusso-troncato.zip"] = zip_grezzo([dict(name=b"testo.txt", method=8, data=d[:len(d) // 2],
                                                     crc=zlib.crc32(testo), size=len(testo))])
    ostili["dati-corrotti.zip"] = zip_grezzo([dict(name=b"testo.txt", method=8, data=b"\xff" * 40,
                                                   crc=zlib.crc32(testo), size=len(testo))])
    intero = leggi("zip-cli.zip")
    ostili["troncato.zip"] = intero[: len(intero) // 2]
    ostili["non-zip.zip"] = testo
    for nome, dati in ostili.items():
        scrivi(os.path.join(OSTILI, nome), dati)
    return 0


if __name__ == "__main__":
    sys.exit(main())
