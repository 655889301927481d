"""quarmel's quantities inside other tools: matplotlib, pandas, xarray and dask.

Each integration is a submodule imported only when asked for, so that ``import quarmel``
loads none of these libraries: ``import quarmel_integrations.pandas`` registers the
``quarmel[<unit>]`` dtype, for instance. The package holds no names of its own.
"""
