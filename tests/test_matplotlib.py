"""matplotlib plots QuarmelArray and Quarmel values: axes labelled with the unit, later series
converted into the axis' unit exactly as as_number converts, incompatible ones refused, and the
converter registered only while support is on."""

import pytest

pytest.importorskip("matplotlib")
np = pytest.importorskip("numpy")

import matplotlib.pyplot as plt  # noqa: E402
import matplotlib.units as munits  # noqa: E402

import quarmel_integrations.matplotlib as qmpl  # noqa: E402
from quarmel import Quarmel, QuarmelArray  # noqa: E402

plt.switch_backend("Agg")

TYPES = (QuarmelArray, Quarmel)


def registered():
    return {t: munits.registry.get(t) for t in TYPES}


@pytest.fixture(autouse=True)
def no_leak():
    """Every test leaves matplotlib's registry as it found it, and closes its figures."""
    before = registered()
    yield
    plt.close("all")
    assert registered() == before


@pytest.fixture
def support():
    with qmpl.support() as s:
        yield s


@pytest.fixture
def ax(support):
    fig, ax = plt.subplots()
    return ax


def drawn(ax):
    ax.figure.canvas.draw()
    return ax


def labels(ax):
    return ax.xaxis.get_label_text(), ax.yaxis.get_label_text()


T = QuarmelArray([0.0, 1.5, 3.0], "s")
D = QuarmelArray([0.0, 12.5, 40.0], "km")


def test_plot_labels_axes_with_units_and_keeps_values(ax):
    (line,) = ax.plot(T, D)
    drawn(ax)
    assert labels(ax) == ("s", "km")
    np.testing.assert_array_equal(line.get_xydata(), np.column_stack([T.value, D.value]))


@pytest.mark.parametrize(
    "x, y, units",
    [
        (QuarmelArray([0.0, 250.0, 1300.0], "ms"), QuarmelArray([7.0, 333.3, 0.1], "m"),
         ("s", "km")),
        (QuarmelArray([0.1, 2.0, 0.7], "min"), QuarmelArray([1.0, 2.5, 3.0], "mi"), ("s", "km")),
        (QuarmelArray([20.0, 30.0, 40.0], "hr"), QuarmelArray([1e5, 2e5, 3e5], "cm"), ("s", "km")),
    ],
)
def test_second_series_is_converted_into_axis_unit_bit_for_bit(ax, x, y, units):
    ax.plot(T, D)
    (line,) = ax.plot(x, y)
    drawn(ax)
    assert labels(ax) == units
    expected = np.column_stack([x.as_number(units[0]), y.as_number(units[1])])
    assert line.get_xydata().tobytes() == expected.tobytes()


def test_offset_units_convert_with_their_offset(ax):
    (first,) = ax.plot(T, QuarmelArray([0.0, 20.0, 100.0], "°C"))
    (second,) = ax.plot(T, QuarmelArray([273.15, 300.0, 373.15], "K"))
    drawn(ax)
    assert labels(ax)[1] == "°C"
    ys = second.get_ydata(orig=False)
    assert ys.tobytes() == QuarmelArray([273.15, 300.0, 373.15], "K").as_number("°C").tobytes()
    assert ys[0] == first.get_ydata(orig=False)[0] == 0.0


def test_quarmel_values_and_lists_of_them_plot(ax):
    km, s = Quarmel.unit("km"), Quarmel.unit("s")
    ax.plot(T, D)
    xs = [1 * Quarmel.unit("min"), 90 * s, 5 * Quarmel.unit("ms")]
    ys = [2 * km, 300 * Quarmel.unit("m"), 1 * Quarmel.unit("mi")]
    (line,) = ax.plot(xs, ys)
    point = ax.axhline(3 * Quarmel.unit("mi"))
    drawn(ax)
    expected = [[q.as_number(s), p.as_number(km)] for q, p in zip(xs, ys, strict=True)]
    assert line.get_xydata().tolist() == expected
    assert point.get_ydata(orig=False)[0] == (3 * Quarmel.unit("mi")).as_number(km)


def test_a_list_of_quarmel_first_sets_the_unit(ax):
    (line,) = ax.plot([1 * Quarmel.unit("hr"), 30 * Quarmel.unit("min")], [1.0, 2.0])
    drawn(ax)
    assert ax.xaxis.get_label_text() == "hr"
    assert line.get_xdata(orig=False).tolist() == [1.0, 0.5]


def test_limits_take_quantities_in_any_compatible_unit(ax):
    ax.plot(T, D)
    ax.set_xlim(0 * Quarmel.unit("s"), 2 * Quarmel.unit("min"))
    ax.set_ylim(top=50000 * Quarmel.unit("m"))
    assert ax.get_xlim() == (0.0, 120.0)
    assert ax.get_ylim()[1] == 50.0


@pytest.mark.parametrize(
    "new_x, new_y",
    [("min", "mi"), (Quarmel.unit("ms"), Quarmel.unit("m")), (60 * Quarmel.unit("s"), "ft")],
)
def test_set_units_relabels_and_reconverts_every_series(ax, new_x, new_y):
    other = QuarmelArray([5.0, 6.0, 7.0], "hr")
    (first,) = ax.plot(T, D)
    (second,) = ax.plot(other, D * 2)
    ax.xaxis.set_units(new_x)
    ax.yaxis.set_units(new_y)
    drawn(ax)
    x_text = str(QuarmelArray(1.0, new_x)).split("[")[1].rstrip("]")
    y_text = str(QuarmelArray(1.0, new_y)).split("[")[1].rstrip("]")
    assert labels(ax) == (x_text, y_text)
    for line, x, y in [(first, T, D), (second, other, D * 2)]:
        expected = np.column_stack([x.as_number(new_x), y.as_number(new_y)])
        assert line.get_xydata().tobytes() == expected.tobytes()


def test_unit_is_not_normalised_in_the_label(ax):
    # Printing a Quarmel normalises it (m/ft would show as 3.28 []): the axis keeps m/ft.
    ratio = QuarmelArray([1.0, 2.0], "m/ft")
    (line,) = ax.plot(ratio, ratio)
    drawn(ax)
    assert labels(ax) == ("m/ft", "m/ft")
    assert line.get_xdata(orig=False).tolist() == [1.0, 2.0]


def test_incompatible_series_raises_the_engines_type_error(ax):
    ax.plot(T, D)
    with pytest.raises(TypeError) as info:
        ax.plot(T, T)
    with pytest.raises(TypeError) as engine:
        T.as_number(D.unit)
    # matplotlib wraps the converter's error in its ConversionError, itself a TypeError.
    assert isinstance(info.value.__cause__, TypeError)
    assert str(info.value.__cause__) == str(engine.value) == "[s] and [km] are not compatible"


@pytest.mark.parametrize("first", [D, ["km"]], ids=["quantity", "text"])
def test_incompatible_set_units_raises(ax, first):
    # matplotlib compares the new unit with the old one first: a Quarmel refuses the
    # comparison with the engine's error; a unit text is refused when the data converts.
    ax.plot(T, D)
    if isinstance(first, list):
        ax.yaxis.set_units(first[0])
    with pytest.raises(TypeError) as info:
        ax.yaxis.set_units("kg")
        drawn(ax)
    error = info.value.__cause__ or info.value
    assert isinstance(error, TypeError)
    assert str(error) in ("[kg] and [km] are not compatible", "[km] and [kg] are not compatible")


def test_an_axis_unit_of_another_type_is_refused():
    with pytest.raises(TypeError, match="unit text or a Quarmel, not float"):
        qmpl.QuarmelConverter().axisinfo(3.0, None)


def test_latex_labels_render_through_mathtext():
    with qmpl.support(latex=True):
        fig, ax = plt.subplots()
        ax.plot(T, D / QuarmelArray([1.0, 2.0, 4.0], "hr"))
        drawn(ax)
    assert labels(ax) == (r"$\mathrm{s}$", r"$\mathrm{\frac{km}{hr}}$")
    # The label went through mathtext: its rendered size is that of the fraction, not of the text.
    assert ax.yaxis.label.get_window_extent().width > 0


def test_an_explicit_label_is_kept(ax):
    ax.set_ylabel("distance")
    ax.plot(T, D)
    drawn(ax)
    assert labels(ax) == ("s", "distance")


@pytest.mark.parametrize(
    "draw",
    [
        lambda ax: ax.scatter(T, D).get_offsets(),
        lambda ax: ax.step(T, D)[0].get_xydata(),
        # errorbar makes object arrays of its data: lists of Quarmel keep their units there.
        lambda ax: ax.errorbar(list(T), list(D), yerr=list(D / 10))[0].get_xydata(),
        lambda ax: np.column_stack([[r.get_x() + r.get_width() / 2 for r in ax.bar(T, D)],
                                    [r.get_height() for r in ax.containers[0]]]),
    ],
    ids=["scatter", "step", "errorbar", "bar"],
)
def test_other_plot_kinds_convert_their_data(ax, draw):
    data = np.asarray(draw(ax))
    drawn(ax)
    assert labels(ax) == ("s", "km")
    np.testing.assert_array_equal(data, np.column_stack([T.value, D.value]))


def test_context_manager_restores_previous_converters():
    before = registered()
    outer = qmpl.support()
    try:
        with qmpl.support(latex=True) as inner:
            assert registered() == {t: inner.converter for t in TYPES}
            assert inner.converter.latex
        assert registered() == {t: outer.converter for t in TYPES}
    finally:
        outer.remove()
    assert registered() == before == {t: None for t in TYPES}


def test_support_restores_another_librarys_converter():
    class Other(munits.ConversionInterface):
        pass

    other = Other()
    munits.registry[Quarmel] = other
    try:
        with qmpl.support():
            assert munits.registry[Quarmel] is not other
        assert munits.registry[Quarmel] is other
        assert QuarmelArray not in munits.registry
    finally:
        del munits.registry[Quarmel]


def test_context_manager_restores_on_error():
    with pytest.raises(ZeroDivisionError):
        with qmpl.support():
            1 / 0
    assert registered() == {t: None for t in TYPES}


def test_without_support_quantities_are_not_converted():
    fig, ax = plt.subplots()
    assert munits.registry.get_converter(T) is None
    with qmpl.support():
        assert isinstance(munits.registry.get_converter(T), qmpl.QuarmelConverter)
        assert isinstance(munits.registry.get_converter([1 * Quarmel.unit("m")]),
                          qmpl.QuarmelConverter)
    assert munits.registry.get_converter(T) is None
