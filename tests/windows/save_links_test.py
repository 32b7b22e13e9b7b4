# SPDX-License-Identifier: MIT
"""Links met by a save under Wine: in a folder every user may add to, a
link to a folder or a file that is not the saver's is refused, with nothing
written where it leads; the saver's own link there, and any link in a
folder only the saver may add to, is followed as the system follows it.

Wine shows a Unix symbolic link as a reparse point and a world-writable
folder as one whose access control list lets everyone add to it; a link's
owner is the owner of what it leads to, and only the user Wine runs as is
told from the rest. Another user's folder is made as root (owned by
nobody); a normal user's run has /tmp, which is root's.

    save_links_test.py WINE_PREFIX SAVE_CHILD_EXE
"""
import os
import sys
import tempfile
import unittest
import uuid

from support.nobody import NOBODY
from windows.wine import Wine, windows_path

PREFIX = SAVE_CHILD = None
SAVED, REFUSED = 0, 1


class SaveLinks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.wine = Wine(PREFIX, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        cls.wine.start_server()

    @classmethod
    def tearDownClass(cls):
        cls.wine.close()

    def setUp(self):
        self.base = tempfile.TemporaryDirectory()
        self.addCleanup(self.base.cleanup)
        base = self.base.name
        self.shared = os.path.join(base, "shared")
        self.own = os.path.join(base, "own")
        for folder in (self.shared, self.own, os.path.join(base, "mine")):
            os.mkdir(folder)
        os.chmod(self.shared, 0o1777)
        if os.geteuid() == 0:
            self.others = os.path.join(base, "others")
            os.mkdir(self.others, 0o777)
            os.chmod(self.others, 0o777)
            os.chown(self.others, NOBODY, NOBODY)
        else:
            self.others = "/tmp"

    def save(self, name):
        """save_child's status for saving 100 bytes to `name`."""
        return self.wine.run(SAVE_CHILD, windows_path(name), "65", "100", "0",
                             capture_output=True, timeout=300).returncode

    def test_links_in_a_shared_folder_are_followed_only_when_the_savers(self):
        unique = f"plumero-link-{uuid.uuid4().hex}.bmp"
        mine = os.path.join(self.base.name, "mine")
        # (case, folder the link is in, where it leads, the status wanted)
        cases = [
            ("another's folder link in a shared folder", self.shared, self.others, REFUSED),
            ("the saver's folder link in a shared folder", self.shared, mine, SAVED),
            ("another's folder link in the saver's own folder", self.own, self.others, SAVED),
        ]
        for case, where, target, wanted in cases:
            with self.subTest(case):
                link = os.path.join(where, "album")
                os.symlink(target, link)
                reached = os.path.join(target, unique)
                try:
                    self.assertEqual(self.save(os.path.join(link, unique)), wanted)
                    self.assertEqual(os.path.exists(reached), wanted == SAVED)
                finally:
                    os.unlink(link)
                    if os.path.exists(reached):
                        os.unlink(reached)

    @unittest.skipIf(os.geteuid() != 0, "a file of another user's is made as root")
    def test_another_users_file_link_in_a_shared_folder_is_refused(self):
        victim = os.path.join(self.others, "victim.bmp")
        with open(victim, "wb") as file:
            file.write(b"victim's")
        os.chown(victim, NOBODY, NOBODY)
        os.symlink(victim, os.path.join(self.shared, "bild.bmp"))
        self.assertEqual(self.save(os.path.join(self.shared, "bild.bmp")), REFUSED)
        with open(victim, "rb") as file:
            self.assertEqual(file.read(), b"victim's")
        self.assertEqual(sorted(os.listdir(self.shared)), ["bild.bmp"])


if __name__ == "__main__":
    PREFIX, SAVE_CHILD = sys.argv[1:3]
    del sys.argv[1:3]
    unittest.main()
