"""The integrations package: shipped beside the module, loaded only when asked for."""

import pytest

from helpers import run_python_json

LIBRARIES = ["matplotlib", "pandas", "xarray", "dask", "distributed", "numpy"]

LOADED = (
    "import json, sys\n"
    "{imports}\n"
    "print(json.dumps(sorted({{m.split('.')[0] for m in sys.modules}} & set({libraries!r}))))"
)


@pytest.mark.parametrize(
    "imports",
    ["import quarmel", "import quarmel_integrations",
     "from quarmel import Quarmel, LogQuarmel, QuarmelArray; Quarmel.unit('km') * 2"],
)
def test_importing_quarmel_or_the_package_loads_none_of_the_libraries(imports):
    loaded = run_python_json(LOADED.format(imports=imports, libraries=LIBRARIES))
    assert loaded == []


def test_the_package_holds_no_names_of_its_own():
    import types

    import quarmel_integrations

    # Submodules that other tests imported become attributes of the package: not names of its own.
    own = {n for n, v in vars(quarmel_integrations).items()
           if not n.startswith("__") and not isinstance(v, types.ModuleType)}
    assert own == set()
    assert "matplotlib" in quarmel_integrations.__doc__
