#!/usr/bin/env python3
"""Writes the small seed corpora into fuzz/corpus/NAME/ (run again after changing a format)."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def tga(w, h, fill=1):
    header = bytes([0, 1, 1]) + struct.pack("<HHB", 0, 256, 24) + struct.pack("<HHHH", 0, 0, w, h)
    header += bytes([8, 0])
    colour_map = bytes((i * 5) & 0xFF for i in range(768))
    return header + colour_map + bytes((x * fill) & 0xFF for x in range(w * h))


def wav(data_bytes, channels=1, rate=8000, bits=8):
    align = channels * bits // 8
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * align, align, bits)
    samples = bytes((i * 7) & 0xFF for i in range(data_bytes))
    body = b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + b"data" + struct.pack("<I", data_bytes) + samples
    return b"RIFF" + struct.pack("<I", len(body)) + body


def pack(entries):
    index = b""
    data = b""
    for name, payload in entries:
        index += name.encode().ljust(20, b"\0") + struct.pack("<ii", len(data), len(payload))
        data += payload
    return struct.pack("<H", len(index)) + index + data


def records(seconds, flips, count=100):
    return b"".join(struct.pack("<ii", seconds(l), flips(l)) for l in range(count))


put("pack", "empty", b"")
put("pack", "tiles", pack([("green.tga", tga(22, 22)), ("blue.tga", tga(22, 22, 3)),
                           ("selector.tga", tga(22, 22, 5))]))
put("pack", "font_and_levels", pack([("font.tga", tga(64, 8)), ("levels.dat", bytes(6400))]))
put("pack", "clips", pack([("click.wav", wav(200)), ("select.wav", wav(100, 2, 22050, 16))]))
put("pack", "status_bar_short", pack([("game.tga", tga(176, 44)[:2000])]))

put("wave", "mono8", wav(64))
put("wave", "stereo16", wav(256, 2, 44100, 16))
put("wave", "same_as_output", wav(128, 2, 44100, 16))
put("wave", "odd_chunk", wav(33)[:-1] + b"\0\0")

put("records", "defaults", records(lambda l: 999, lambda l: 999))
put("records", "short", records(lambda l: l, lambda l: 2 * l, 7)[:53])
put("records", "extremes", records(lambda l: [-1, 0x7FFFFFFF, -0x80000000, 1000000][l % 4],
                                   lambda l: [0, -999, 99999, 12][l % 4]))
put("records", "with_solve", records(lambda l: 3, lambda l: 4) + struct.pack("<ii", 2, 100))

put("script", "keys", b"# a short session\n0 down start\n1 up start\n5 down a\n6 up a\n9 close\n")
put("script", "commands", b"3 command 0x10\n3 command 42\n100 down left\n101 up left\n")
put("script", "unordered", b"20 down b\n10 down up\n10 up up\n20 up b\n")

def utf16(text):
    return text.encode("utf-16-le")

put("config", "sound", utf16('<wap-provisioningdoc><characteristic type="Sounds"><characteristic '
                             'type="ControlPanel"><characteristic type="Sounds"><characteristic '
                             'type="KeyPress"><parm name="Mode" value="0"/></characteristic>'
                             '</characteristic></characteristic></characteristic></wap-provisioningdoc>'))
put("config", "declaration", utf16('<?xml version="1.0"?>\n<wap-provisioningdoc>'
                                   '<characteristic type="A"><parm name="b" value="c&amp;d"/>'
                                   '</characteristic></wap-provisioningdoc>'))

put("settings", "one", b"Sounds\\ControlPanel\\Sounds\\KeyPress/Mode=0\n")
put("settings", "escapes", b"# kept\nA/b=%25%3D%0D%0A\nbroken line\n\nC/d=\n")

put("instance", "find", b"find 005200610061 0054")
put("instance", "any", b"find - -")
put("instance", "raise", b"raise")

put("keys", "rebind", b"key.start=Return,Space\nkey.a=X, Left Shift\npad.a=x\npad.start=back\n")
put("keys", "desktop_keys", b"key.b=Escape\nkey.a=F11,F12\nkey.up=W\n")
put("keys", "none_usable", b"key.jump=Space\nkey.up=NotAKey\npad.b=trigger\nkey.down=\nSounds/Mode=0\n")
put("keys", "repeated", b"key.left=A\nkey.a=Left\nkey.left=B,%3D\n")


def png(w, h, colour=lambda x, y: ((x // 3) * 40 % 256, (y // 3) * 30 % 256, 40)):
    rows = b"".join(b"\0" + b"".join(bytes(colour(x, y)) for x in range(w)) for y in range(h))
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def build(manifest, *sources):
    out = struct.pack("<H", len(manifest)) + manifest
    for source in sources:
        out += struct.pack("<H", len(source)) + source
    return out


put("build", "three_kinds", build(b"green.tga 0.png\nclick.wav 1.wav\nlevels.dat 2.raw\n",
                                  png(22, 22), wav(300), bytes(range(256)) * 25))
put("build", "wrong_size", build(b"# a picture the game reads at 176x220\nfront.tga 0.png\n", png(22, 22)))
put("build", "unknown_names", build(b"notes.txt 2.raw\nicon.png 3.png\n\tselect.wav   1.wav  \r\n",
                                    png(4, 3), wav(2900), b"some notes", png(5, 5)))
