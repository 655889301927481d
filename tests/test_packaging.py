"""What the installed distribution declares: licence, Python versions, free threading, typing."""

import importlib.metadata
import sys

import pytest

META = importlib.metadata.metadata("quarmel")
CLASSIFIERS = META.get_all("Classifier")


def test_licence_is_declared_and_shipped():
    assert META["License-Expression"] == "MIT"
    licence = [f for f in importlib.metadata.distribution("quarmel").files if f.name == "LICENSE"]
    assert len(licence) == 1
    assert licence[0].read_text().startswith("MIT License")


def test_supported_python_versions_include_the_running_one():
    assert META["Requires-Python"] == ">=3.11"
    version = f"Programming Language :: Python :: {sys.version_info.major}.{sys.version_info.minor}"
    assert version in CLASSIFIERS


@pytest.mark.parametrize("classifier", [
    "Programming Language :: Python :: Free Threading :: 2 - Beta",
    "Programming Language :: Python :: Implementation :: CPython",
    "Typing :: Typed",
])
def test_declares(classifier):
    assert classifier in CLASSIFIERS


def test_every_classifier_is_a_known_one():
    trove = pytest.importorskip("trove_classifiers",
                                reason="trove-classifiers is a test dependency")
    assert set(CLASSIFIERS) <= trove.classifiers
