#!/usr/bin/python3
"""Reference evaluation of the graphs the oracle test generates.

Reads a JSON list of graphs (tensors with optional constant data, operators
in execution order, inputs, outputs and the values fed to the inputs) and
prints, for every graph, every output tensor computed with NumPy:

    graph <index>
    <tensor> <float32|int32> <rank> <dims...> <count> <values...>
"""
import json
import sys

import numpy as np

DTYPES = {"float32": np.float32, "int32": np.int32}


def activate(x, name):
    if name == "RELU":
        return np.maximum(x, np.float32(0))
    if name == "RELU6":
        return np.clip(x, np.float32(0), np.float32(6))
    if name == "RELU_N1_TO_1":
        return np.clip(x, np.float32(-1), np.float32(1))
    if name == "TANH":
        return np.tanh(x)
    return x


def softmax(x, beta):
    shifted = (x - np.max(x, axis=-1, keepdims=True)) * np.float32(beta)
    e = np.exp(shifted)
    return e / np.sum(e, axis=-1, keepdims=True)


def log_softmax(x):
    shifted = x - np.max(x, axis=-1, keepdims=True)
    return shifted - np.log(np.sum(np.exp(shifted), axis=-1, keepdims=True))


def cast(x, dtype):
    if dtype == np.int32 and x.dtype == np.float32:
        wide = np.trunc(x.astype(np.float64))
        wide = np.where(np.isnan(wide), 0, wide)
        return np.clip(wide, -2**31, 2**31 - 1).astype(np.int32)
    return x.astype(dtype)


def strided_slice(x, begin, end, strides, begin_mask, end_mask, shrink_mask):
    index = []
    for d in range(x.ndim):
        if d >= len(begin):
            index.append(slice(None))
        elif (shrink_mask >> d) & 1:
            index.append(int(begin[d]))
        else:
            b = None if (begin_mask >> d) & 1 else int(begin[d])
            e = None if (end_mask >> d) & 1 else int(end[d])
            index.append(slice(b, e, int(strides[d])))
    return x[tuple(index)]


def top_k(x, k):
    # A stable sort of the negated values keeps the lower index first among
    # equal values.
    order = np.argsort(-x.astype(np.float64), axis=-1, kind="stable")[..., :k]
    return np.take_along_axis(x, order, axis=-1), order.astype(np.int32)


def run_op(op, args, outputs):
    name = op["op"]
    opts = op["options"]
    if name in ("ADD", "MUL"):
        with np.errstate(over="ignore"):
            result = np.add(args[0], args[1]) if name == "ADD" else np.multiply(args[0], args[1])
        return [activate(result, opts["activation"]).astype(args[0].dtype)]
    if name == "TANH":
        return [np.tanh(args[0])]
    if name == "LOGISTIC":
        with np.errstate(over="ignore"):
            return [(np.float32(1) / (np.float32(1) + np.exp(-args[0]))).astype(np.float32)]
    if name == "SOFTMAX":
        return [softmax(args[0], opts.get("beta", 1.0)).astype(np.float32)]
    if name == "LOG_SOFTMAX":
        return [log_softmax(args[0]).astype(np.float32)]
    if name == "CAST":
        return [cast(args[0], DTYPES[outputs[0]["type"]])]
    if name == "FULLY_CONNECTED":
        x, w = args[0], args[1]
        units, depth = w.shape
        y = x.reshape(-1, depth).astype(np.float64) @ w.T.astype(np.float64)
        if len(args) > 2 and args[2] is not None:
            y = y + args[2]
        y = activate(y.astype(np.float32), opts["activation"])
        if opts["keep_num_dims"]:
            y = y.reshape(x.shape[:-1] + (units,))
        return [y.astype(np.float32)]
    if name == "GATHER":
        return [np.take(args[0], args[1], axis=opts["axis"])]
    if name == "RESHAPE":
        return [args[0].reshape(opts["shape"])]
    if name == "CONCATENATION":
        joined = np.concatenate(args, axis=opts["axis"])
        return [activate(joined, opts["activation"]).astype(joined.dtype)]
    if name == "SLICE":
        x, begin, size = args
        index = tuple(slice(int(b), x.shape[d] if s == -1 else int(b) + int(s))
                      for d, (b, s) in enumerate(zip(begin, size)))
        return [x[index]]
    if name == "STRIDED_SLICE":
        return [strided_slice(args[0], args[1], args[2], args[3], opts["begin_mask"],
                              opts["end_mask"], opts["shrink_axis_mask"])]
    if name == "ARG_MAX":
        return [np.argmax(args[0], axis=opts["axis"]).astype(np.int32)]
    if name == "TOPK_V2":
        return list(top_k(args[0], int(args[1])))
    raise ValueError("unknown operator " + name)


def evaluate(graph):
    tensors = graph["tensors"]
    values = {}
    for i, t in enumerate(tensors):
        if t["data"] is not None:
            values[i] = np.array(t["data"], dtype=DTYPES[t["type"]]).reshape(t["shape"])
    for index, feed in zip(graph["inputs"], graph["feeds"]):
        t = tensors[index]
        values[index] = np.array(feed, dtype=DTYPES[t["type"]]).reshape(t["shape"])
    for op in graph["ops"]:
        args = [values[i] if i >= 0 else None for i in op["inputs"]]
        results = run_op(op, args, [tensors[i] for i in op["outputs"]])
        for index, result in zip(op["outputs"], results):
            values[index] = np.asarray(result, dtype=DTYPES[tensors[index]["type"]])
    return values


def main():
    with open(sys.argv[1]) as f:
        graphs = json.load(f)
    out = []
    for g, graph in enumerate(graphs):
        values = evaluate(graph)
        out.append("graph %d" % g)
        for index in graph["outputs"]:
            v = values[index]
            kind = graph["tensors"][index]["type"]
            items = [repr(float(x)) if kind == "float32" else str(int(x)) for x in v.ravel()]
            out.append(" ".join([str(index), kind, str(v.ndim)] + [str(d) for d in v.shape] +
                                [str(v.size)] + items))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
