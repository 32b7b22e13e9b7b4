# SPDX-License-Identifier: MIT
"""The zip and the MSI are the same, byte for byte, when made again: the two
programs are linked again and everything is stripped, packed and made into
an MSI again, at another time, and each result is compared with the first.
Dates are what varied (the PE header's, which strip stamps; the zip's; the
MSI's dates and revision; the cabinet's file times); compiling is GCC's
and deterministic, so it is not repeated here.

    same_bytes_test.py BUILD_FOLDER ZIP MSI PROGRAM...
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

BUILD = ZIP = MSI = None
PROGRAMS = []


class SameBytes(unittest.TestCase):
    def test_made_again_the_same(self):
        with tempfile.TemporaryDirectory() as folder:
            first = {}
            for path in (ZIP, MSI):
                first[path] = os.path.join(folder, os.path.basename(path))
                shutil.copyfile(path, first[path])
            # At least a second later, so that any date that follows the
            # clock shows.
            time.sleep(1.1)
            for path in [ZIP, MSI, *PROGRAMS]:
                os.remove(path)
            subprocess.run(["cmake", "--build", BUILD, "--target", "windows_zip", "windows_msi"],
                           check=True, stdout=subprocess.DEVNULL)
            for path, copy in first.items():
                with open(path, "rb") as again, open(copy, "rb") as before:
                    self.assertTrue(again.read() == before.read(),
                                    f"{os.path.basename(path)} differs when made again")


if __name__ == "__main__":
    BUILD, ZIP, MSI, *PROGRAMS = sys.argv[1:]
    del sys.argv[1:]
    unittest.main()
