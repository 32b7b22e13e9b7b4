# SPDX-License-Identifier: MIT
"""The signing step (cmake/windows/sign.sh), with a throwaway certificate made
here: the programs and the MSI verify with osslsigncode against it, the same
file signed twice is the same bytes, and a signed program still runs. The
build's own files, made without a certificate, carry no signature.

    signing_test.py WINE_PREFIX ZIP_FOLDER MSI
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from windows.wine import Wine

HERE = os.path.dirname(os.path.abspath(__file__))

SIGN = os.path.join(HERE, "..", "..", "cmake", "windows", "sign.sh")
PREFIX = FOLDER = MSI = None


def verify(path, ca=None):
    command = ["osslsigncode", "verify"] + (["-CAfile", ca] if ca else []) + ["-in", path]
    return subprocess.run(command, capture_output=True, text=True)


class Signing(unittest.TestCase):
    def test_signed_with_a_throwaway_certificate(self):
        with tempfile.TemporaryDirectory() as folder:
            cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
            subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                            "-keyout", key, "-out", cert, "-days", "2",
                            "-subj", "/CN=pLuMeRo test signer"],
                           check=True, capture_output=True)
            programs = os.path.join(folder, "programs")
            shutil.copytree(FOLDER, programs)
            signed = [os.path.join(programs, "plumero.exe"),
                      os.path.join(programs, "plumero-replay.exe"),
                      os.path.join(folder, "plumero.msi")]
            shutil.copyfile(MSI, signed[2])
            again = signed[2] + ".again"
            shutil.copyfile(MSI, again)
            epoch = str(int(time.time()))  # within the certificate's days
            subprocess.run([SIGN, cert, key, epoch, *signed], check=True)
            subprocess.run([SIGN, cert, key, epoch, again], check=True)
            for path in signed:
                with self.subTest(os.path.basename(path)):
                    result = verify(path, ca=cert)
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                    self.assertIn("Signature verification: ok", result.stdout)
            with open(signed[2], "rb") as a, open(again, "rb") as b:
                self.assertTrue(a.read() == b.read(), "signing again gave other bytes")
            # A signing failure stops the build rather than ship unsigned files.
            broken = subprocess.run([SIGN, cert, cert, epoch, again], capture_output=True)
            self.assertNotEqual(broken.returncode, 0)

            with Wine(PREFIX) as wine:
                wine.start_server()
                version = wine.run(signed[1], "--version", capture_output=True, timeout=300)
            self.assertEqual(version.returncode, 0, version.stderr)
            self.assertTrue(version.stdout.startswith(b"pLuMeRo "))

    def test_without_a_certificate_nothing_is_signed(self):
        for path in (os.path.join(FOLDER, "plumero.exe"), os.path.join(FOLDER, "plumero-replay.exe"),
                     MSI):
            with self.subTest(os.path.basename(path)):
                self.assertNotEqual(verify(path).returncode, 0)


if __name__ == "__main__":
    PREFIX, FOLDER, MSI = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
